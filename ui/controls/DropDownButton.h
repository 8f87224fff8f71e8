#pragma once
// A push button that shows a drop-down arrow beside its text: a click opens
// a menu the owner builds at that moment.

#include <QPushButton>

class CDropDownButton : public QPushButton {
    Q_OBJECT
public:
    explicit CDropDownButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void initStyleOption(QStyleOptionButton* option) const override;
};
