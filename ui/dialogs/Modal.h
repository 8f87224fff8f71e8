#pragma once
// Runs dialogs modally. Tests set a hook that drives the dialog's widgets
// and returns its result instead of entering the dialog's own event loop.

#include <functional>

class QDialog;

class CModal {
public:
    using Hook = std::function<int(QDialog&)>;

    // The dialog's result: exec(), or the hook's answer when one is set.
    static int Run(QDialog& dialog);
    static void SetHook(Hook hook);
};
