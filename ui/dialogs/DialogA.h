#pragma once
// Base of the client's dialogs: DoModal prepares the dialog (OnInitDialog)
// and runs it, unless the preparation already ended it (a dialog that does
// its work at once, such as an automatic login, closes before it is shown).

#include <QDialog>

class CDialogA : public QDialog {
    Q_OBJECT
public:
    explicit CDialogA(QWidget* parent = nullptr);

    int DoModal();
    bool IsEnded() const { return ended_; }

    void done(int result) override;

protected:
    virtual void OnInitDialog() {}

private:
    bool ended_ = false;
};
