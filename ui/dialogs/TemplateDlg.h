#pragma once
// Creates or edits one template: a unique name and a text that may hold
// personalisation tags. The tag menu offers the composer's first four column
// captions as tags and makes new ones; every tag made stays in the menu for
// the rest of the dialog.

#include "ui/base/AppObjects.h"
#include "ui/dialogs/DialogA.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CXEdit;
class CXTextEdit;
class QMenu;
class QPushButton;

class CTemplateDlg : public CDialogA {
    Q_OBJECT
public:
    // pkid 0: a new template.
    CTemplateDlg(const AppObjects& app, std::int64_t pkid, QWidget* parent = nullptr);

    // The saved text (trimmed), for the composer after IDOK.
    const QString& GetTemplateText() const { return savedText_; }

    CXEdit* NameEdit() const { return name_; }
    CXTextEdit* TextEdit() const { return text_; }
    QPushButton* TagsButton() const { return tags_; }
    // The tags the menus offer, in their order.
    const QStringList& Tags() const { return tagTexts_; }

    void OnSave();
    void OnTagsButton();
    void OnNewTag();
    void InsertTag(const QString& tag);
    // The text edit's menu: the tags, then Cut, Copy and Paste.
    QMenu* BuildTextMenu();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* BuildTagMenu(bool withNewTag);
    void Prepare(QMenu* menu) const;

    AppObjects app_;
    std::int64_t pkid_;
    QString loadedName_;
    QString savedText_;
    QStringList tagTexts_;
    CXEdit* name_;
    CXTextEdit* text_;
    QPushButton* tags_;
};
