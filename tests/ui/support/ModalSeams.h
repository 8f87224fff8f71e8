#pragma once
// Scoped seams for window tests: the next modal dialogs and message boxes are
// answered by the test, and the seam is removed at the end of the scope.

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"

#include <utility>
#include <vector>

namespace uitest {

class ModalHook {
public:
    explicit ModalHook(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalHook() { CModal::SetHook({}); }
};

// Records every box and answers each with `answer`.
class BoxRecorder {
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        CMessageBox::SetHandler([this, answer](const CMessageBox::Request& request) {
            boxes.push_back(request);
            return answer;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHandler({}); }

    std::vector<CMessageBox::Request> boxes;
};

} // namespace uitest
