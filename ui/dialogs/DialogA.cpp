/*
 * Runs a dialog modally after its preparation step, skipping the modal run when the preparation
 * already called done.
 */
#include "ui/dialogs/DialogA.h"

#include "ui/dialogs/Modal.h"

CDialogA::CDialogA(QWidget* parent) : QDialog(parent) {}

int CDialogA::DoModal()
{
    ended_ = false;
    setResult(QDialog::Rejected);
    OnInitDialog();
    if (ended_)
        return result();
    return CModal::Run(*this);
}

void CDialogA::done(int result)
{
    ended_ = true;
    QDialog::done(result);
}
