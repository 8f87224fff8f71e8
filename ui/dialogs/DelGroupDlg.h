#pragma once
// Asks before a group is deleted, and whether its contacts go with it. It
// writes nothing: the caller deletes after a confirmation.

#include "ui/dialogs/DialogA.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace msg {
class CLanguageTable;
}

class CDelGroupDlg : public CDialogA {
    Q_OBJECT
public:
    CDelGroupDlg(const msg::CLanguageTable& language, const QString& groupName,
                 QWidget* parent = nullptr);

    // 0 keep the contacts (the choice at start), 1 delete them too.
    int Choice() const { return choice_; }

    QLabel* MessageLabel() const { return message_; }
    QRadioButton* KeepButton() const { return keep_; }
    QRadioButton* DeleteContactsButton() const { return dropContacts_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    int choice_ = 0;
    QLabel* message_;
    QRadioButton* keep_;
    QRadioButton* dropContacts_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
