#pragma once
// A right pane for tests of the tree and the frame: records what it is told.

#include "ui/lists/FolderPane.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace uitest {

class RecordingPane : public QWidget, public IFolderPane {
public:
    struct Switch {
        int folderKind;
        QString caption;
    };

    void SwitchFolder(int folderKind, const QString& caption) override
    {
        switches.push_back({folderKind, caption});
        current = folderKind;
        if (onShow)
            onShow();
    }
    void RefreshList() override { ++refreshes; }
    void RefreshFolder(const QString& caption) override
    {
        refreshedCaptions.push_back(caption);
        if (onShow)
            onShow();
    }
    void SendNow() override { ++sends; }
    void RedrawGroupColumn() override { ++redraws; }
    int CurrentFolder() const override { return current; }

    void Clear()
    {
        switches.clear();
        refreshedCaptions.clear();
        refreshes = sends = redraws = 0;
    }

    std::vector<Switch> switches;
    std::vector<QString> refreshedCaptions;
    int refreshes = 0;
    int sends = 0;
    int redraws = 0;
    int current = -1;
    // Called whenever the tree shows a folder here (switched or read again).
    std::function<void()> onShow;
};

} // namespace uitest
