#pragma once
// The left pane of the main window: the message folders and the phone book
// with one node per contact group. Every node carries its folder kind as
// item data; selecting a node shows that folder in the right pane, and the
// labels carry the live counters of the store. The context menu creates,
// edits, colours and deletes groups, empties folders, restores deleted
// items; commands whose dialogs live elsewhere are handed on as signals.

#include "ui/base/AppObjects.h"

#include <QIcon>
#include <QTreeWidget>
#include <QVector>

#include <functional>

class CCommandRun;
namespace msg {
class CMessageDb;
}
class IFolderPane;
class QMenu;

class CTreeViewEx : public QTreeWidget {
    Q_OBJECT
public:
    // Commands of the context menus.
    enum Command {
        kNewContact = 32908,
        kImportContacts = 32901,
        kExport = 32917,
        kNewMessage = 32876,
        kDelete = 32819,
        kNewTemplate = 32904,
        kSendAll = 32905,
        kRestoreAll = 32879,
        kNewGroup = 32907,
        kEditGroup = 32926,
        kFirstColour = 33001,   // Yellow ... Magenta: 33001 to 33006
        kToggleSchedule = 39024,
    };
    static constexpr int kImageCount = 18;
    static constexpr int kFirstGroupImage = 11;
    static constexpr int kScheduleStoppedImage = 17;

    // The Schedule node's Start/Stop command as the service stands: the
    // language key of its text, and whether it can be chosen now.
    struct ScheduleCommand {
        const char* key = "TV_SCHEDULE_START";
        bool enabled = true;
    };

    // With `scheduleNode` the Schedule folder gets a node (the service is known).
    explicit CTreeViewEx(const AppObjects& app, bool scheduleNode = false, QWidget* parent = nullptr);

    // The captions of every node, the groups' too, as they stand.
    QStringList FolderCaptions() const;

    // The right pane; not owned.
    void SetFolderPane(IFolderPane* pane) { pane_ = pane; }
    // True while a long command of the window (the tree's or the pane's)
    // runs: its commands on a whole folder wait for it.
    bool Busy() const;
    // The tree's own run of long commands, used while its pane has none.
    CCommandRun* OwnCommandRun() const { return ownRun_; }
    // Where the Schedule menu reads its Start/Stop command.
    void SetScheduleCommand(std::function<ScheduleCommand()> command) { scheduleCommand_ = std::move(command); }
    // Reads the Start/Stop command again into a Schedule menu that is open.
    void UpdateScheduleCommand();

    // Reads the counters again, then shows the selected folder (Sent Items
    // when none is) in the right pane: switched to when the pane shows another
    // folder, else read again there. A refresh never runs inside another.
    void RefreshTreeCounters();
    // Rebuilds every group node from the store, by upper-cased name.
    void ReloadGroupNodes();
    // Selects the node of a kind; a kind without a node selects Sent Items.
    void SelectFolder(int folderKind);
    // Group dialog for a new group: its pkid, or -1 when none was made.
    int NewGroup(bool selectAfterwards);
    QTreeWidgetItem* AddGroupNode(const QString& name, int pkid);
    void EditGroup(int pkid);
    // Asks, then deletes the group of this kind (pkid + 11). On a failure the
    // error is shown and the node stays.
    void DeleteGroup(int folderKind);
    // Colour index 0 (yellow) to 5 (magenta) for the selected group.
    void SetGroupColour(int colour);
    // The Schedule node's picture: running or stopped.
    void SetScheduleRunning(bool running);

    QTreeWidgetItem* FindItemByData(int folderKind, QTreeWidgetItem* start = nullptr) const;
    static int ItemKind(const QTreeWidgetItem* item);
    int SelectedKind() const;
    // The label of the selected node as last handed to the right pane.
    const QString& Caption() const { return caption_; }
    QTreeWidgetItem* GroupsNode() const { return groups_; }
    QTreeWidgetItem* ScheduleNode() const { return schedule_; }
    // Which of the strip's images an item shows.
    static int ItemImage(const QTreeWidgetItem* item);
    const QVector<QIcon>& Images() const { return images_; }
    // The strip's picture of a group colour (iconId + 11); null outside the strip.
    QIcon GroupIcon(int iconId) const;

    // The context menu of a node (null for a root), translated and with
    // icons; owned by the tree until the next one is made.
    QMenu* MakeContextMenu(QTreeWidgetItem* item);
    // A right click at a point of the viewport: selects the node there and
    // shows its menu. The menu shown, or null.
    QMenu* ShowContextMenu(const QPoint& viewportPos);
    void RunCommand(int command);

signals:
    // Commands whose dialogs live elsewhere. group: a pkid, or -1 for none.
    void NewContactRequested(int group);
    void ImportContactsRequested(int group);
    void NewTemplateRequested();
    void ExportRequested(int folderKind);
    // The recipients as the folder statement of the contacts to write to.
    void NewMessageRequested(const QString& recipientsQuery);
    void ToggleScheduleRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Runs a change of a whole folder on the pane's command worker (or the
    // tree's own without one), then `after` on the window's thread.
    void RunChange(std::function<void(msg::CMessageDb& store)> change, std::function<void()> after);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& label, int kind, int image);
    void BuildNodes(bool scheduleNode);
    void SetImage(QTreeWidgetItem* item, int image);
    QAction* ScheduleAction() const;
    static void SetBold(QTreeWidgetItem* item, bool bold);
    // The selected folder in the right pane: switched to, or read again when
    // the pane shows it already.
    void ShowInPane(int folderKind);
    void AfterGroupDialog(int selectedKind);
    void EmptyFolder(int folderKind);
    void SendAll(int folderKind);
    bool IsLoggedIn() const;

    AppObjects app_;
    IFolderPane* pane_ = nullptr;
    CCommandRun* ownRun_;
    std::function<ScheduleCommand()> scheduleCommand_;
    QVector<QIcon> images_;
    QString caption_;
    QTreeWidgetItem* phoneBook_ = nullptr;
    QTreeWidgetItem* contacts_ = nullptr;
    QTreeWidgetItem* groups_ = nullptr;
    QTreeWidgetItem* default_ = nullptr;
    QTreeWidgetItem* templates_ = nullptr;
    QTreeWidgetItem* schedule_ = nullptr;
    QMenu* menu_ = nullptr;
    bool refreshing_ = false;
};
