#pragma once
// A digits-only edit with its up-down buddy: the arrows (buttons, Up and
// Down keys, Page Up and Page Down) step the number within 0 to the maximum.
// What the user types is kept as typed, also a number above the maximum, so
// that the owner can refuse it by name; the arrows bring it back in range.

#include <QAbstractSpinBox>

class QLineEdit;

class CSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    CSpinEdit(int maximum, int maxDigits, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return lineEdit(); }
    void setText(const QString& text);
    void clear() override;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    // The typed number held to 0 .. maximum; 0 for an empty text.
    int Value() const;

    int maximum_;
    int maxDigits_;
};
