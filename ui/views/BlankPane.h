#pragma once
// A right pane that shows only the caption of the folder chosen in the tree;
// it stands in until the folder list view takes its place.

#include "ui/lists/FolderPane.h"

#include <QLabel>

class CBlankPane : public QLabel, public IFolderPane {
    Q_OBJECT
public:
    explicit CBlankPane(QWidget* parent = nullptr);

    void SwitchFolder(int folderKind, const QString& caption) override;
    void RefreshList() override {}
    void RefreshFolder(const QString& caption) override { setText(caption); }
    void SendNow() override {}
    void RedrawGroupColumn() override {}
    int CurrentFolder() const override { return folder_; }

private:
    int folder_ = -1;
};
