#pragma once
// The right pane of the main frame as the folder tree and the frame see it:
// the tree switches the folder shown there, asks it to send the Outbox and to
// repaint the contacts' group colours; anything that changes a folder asks it
// to read its rows again. The folder list view implements it.

#include <QString>

class CCommandRun;

class IFolderPane {
public:
    virtual ~IFolderPane() = default;

    // Shows the folder of this kind under the tree's caption for it.
    virtual void SwitchFolder(int folderKind, const QString& caption) = 0;
    // Reads the shown folder's rows and count again, keeping sort, search
    // and the selected rows.
    virtual void RefreshList() = 0;
    // The tree's counters were read again: the shown folder under its new
    // caption, its rows read again as RefreshList does.
    virtual void RefreshFolder(const QString& caption) = 0;
    // Sends the Outbox with progress (the tree's Send All, the frame's Send/Receive).
    virtual void SendNow() = 0;
    // Repaints the group-colour column of a contact list.
    virtual void RedrawGroupColumn() = 0;
    // The kind of the folder shown, -1 before the first switch.
    virtual int CurrentFolder() const = 0;
    // The run of the pane's long commands, which the tree's commands on a
    // whole folder share, so only one runs at a time; null for a pane
    // without commands.
    virtual CCommandRun* CommandRunner() { return nullptr; }
};
