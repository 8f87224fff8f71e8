/*
 * Runs a dialog through exec() unless a hook, held in one function-local static, answers instead.
 */
#include "ui/dialogs/Modal.h"

#include <QDialog>

namespace {

CModal::Hook& CurrentHook()
{
    static CModal::Hook hook;
    return hook;
}

} // namespace

int CModal::Run(QDialog& dialog)
{
    if (CurrentHook())
        return CurrentHook()(dialog);
    return dialog.exec();
}

void CModal::SetHook(Hook hook)
{
    CurrentHook() = std::move(hook);
}
