#pragma once
// Asks for one line of text: the name of a new personalisation tag. The text
// comes back exactly as typed (it may be empty and is not trimmed).

#include "ui/dialogs/DialogA.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace msg {
class CLanguageTable;
}

class CInputDlg : public CDialogA {
    Q_OBJECT
public:
    // An empty title shows the language text of the dialog's own title.
    CInputDlg(const msg::CLanguageTable& language, const QString& text, const QString& title,
              QWidget* parent = nullptr);

    const QString& Text() const { return text_; }
    QLineEdit* Edit() const { return edit_; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QString text_;
    QLineEdit* edit_;
    QPushButton* ok_;
};
