#pragma once
// The folder list view as its command set sees it: the shown folder's query,
// the list whose selection the commands take, the hooks of the frame and the
// tree, and the refreshes a command asks for once it is done. The view
// (CDlgView) implements it; the command set knows the view only through it.

#include "ui/lists/FolderPane.h"

#include <QIcon>

#include <cstdint>
#include <functional>
#include <vector>

class CFolderModel;
class QMenu;
class QTableView;
class QWidget;
struct SendHooks;

namespace msg {
class CFolderQuery;
}

// What the view asks of the frame and the tree. Unset hooks fall back to
// what the view can do alone (a refresh of its own list, the login dialog).
struct FolderViewHooks {
    std::function<void()> refreshTreeCounters;
    std::function<bool()> logIn;
    // The tree's folder and group operations; the frame's contact import
    // (its result 2 means cancelled) and the tree's group icons.
    std::function<void(int folderKind)> selectFolder = {};
    std::function<void(int groupPkid)> editGroup = {};
    std::function<void(int folderKind)> deleteGroup = {};
    std::function<int(bool selectAfterwards)> newGroup = {};
    std::function<void()> reloadGroupNodes = {};
    std::function<int(int groupPkid)> importContacts = {};
    std::function<QIcon(int iconId)> groupIcon = {};
};

class IFolderListView : public IFolderPane {
public:
    // The view itself: the parent of the commands' actions, popups and dialogs.
    virtual QWidget* Widget() = 0;
    virtual msg::CFolderQuery* CurrentQuery() const = 0;
    virtual QTableView* List() const = 0;
    virtual CFolderModel* Model() const = 0;
    virtual QMenu* GroupMembershipMenu() const = 0;
    virtual const FolderViewHooks& GetHooks() const = 0;
    // What an Outbox send started from the view asks of the frame.
    virtual SendHooks OutboxSendHooks() = 0;
    // The tree's recount, which shows the folder again (or, without the tree,
    // the list read again).
    virtual void RefreshTreeCounters() = 0;
    // The list unsorted (the order the folder's statement gives), read again.
    virtual void ShowUnsorted() = 0;
    // Selects the rows showing these ids (one pass over the list's ids).
    virtual void SelectRowIds(const std::vector<std::int64_t>& ids) = 0;
    // Selects the one row that shows this id; false when none does.
    virtual bool SelectRowOfId(std::int64_t id) = 0;
    // Runs the action once the list shows the newest read (at once when no
    // read is running); a switch to another folder drops it.
    virtual void WhenListed(std::function<void()> action) = 0;
    // True while the list's newest read runs: the list still shows the last one.
    virtual bool Reading() const = 0;
};
