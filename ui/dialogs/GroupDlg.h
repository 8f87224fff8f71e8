#pragma once
// Creates a group or changes the name and comment of one. Save writes
// through the store; a write the store refuses (no name, a name another group
// has, all 128 groups in use) is explained in a box and the dialog stays
// open with the text, so nothing typed is lost. The dialog ends with OK only
// after a write.

#include "ui/base/AppObjects.h"
#include "ui/dialogs/DialogA.h"

class CXEdit;
class QAction;
class QLabel;
class QMenu;
class QPushButton;

class CGroupDlg : public CDialogA {
    Q_OBJECT
public:
    static constexpr int kPasteCommand = 32781;

    // groupId -1 makes a new group.
    CGroupDlg(const AppObjects& app, int groupId, QWidget* parent = nullptr);

    // The saved group's pkid; -1 while a new group has not been written.
    int GroupId() const { return groupId_; }
    // The name as saved (the tree's label for the group).
    const QString& Name() const { return name_; }
    const QString& Comment() const { return comment_; }

    CXEdit* NameEdit() const { return nameEdit_; }
    CXEdit* CommentEdit() const { return commentEdit_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CancelButton() const { return cancel_; }
    QMenu* PasteMenu() const { return menu_; }
    QAction* PasteAction() const { return paste_; }

    void OnOK();
    // The comment field's right click: focus there, Paste enabled only for
    // plain text on the clipboard, the menu shown at the given screen point.
    void ShowPasteMenu(const QPoint& globalPos);

protected:
    void OnInitDialog() override;

private:
    QString RefusalText(int error) const;

    AppObjects app_;
    int groupId_;
    QString name_;
    QString comment_;
    CXEdit* nameEdit_;
    CXEdit* commentEdit_;
    QPushButton* save_;
    QPushButton* cancel_;
    QMenu* menu_;
    QAction* paste_;
};
