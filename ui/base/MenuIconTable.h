#pragma once
// Menu texts from the language table and menu icons from bitmap files.
//
// A menu entry's language key is its caption with every TAB removed
// ("Message\tCtrl+N" -> "MessageCtrl+N"); an entry whose key has no text keeps
// its caption. Icons are "res/context/<name>.bmp" beside the program, with
// magenta as the transparent colour; entries find theirs by command id.

#include <QPixmap>

#include <array>
#include <filesystem>
#include <map>

class QAction;
class QObject;
class QString;
class QWidget;

namespace msg {
class CLanguageTable;
}

// The command id an action stands for (0 when it has none).
int CommandId(const QAction* action);
void SetCommandId(QAction* action, int id);

class CMenuIconTable {
public:
    static constexpr int kIconCount = 30;
    // Slot i (1 to 30) holds the icon of name i; slot 0 stays empty.
    static const std::array<const char*, kIconCount + 1> kIconNames;

    // Loads the icons from <programDir>/res/context and fills the command map.
    // A file that cannot be loaded leaves its slot empty.
    void BuildMenuIconMap(const std::filesystem::path& programDir);
    // The icon slot of a command; 0 (no icon) when the command has none.
    int FindMenuIcon(int commandId) const;
    const QPixmap& Icon(int slot) const;

    // Gives every entry of a menu or menu bar, submenus included, its icon
    // (or none).
    void SetMenuIcons(QWidget* menu) const;

private:
    std::array<QPixmap, kIconCount + 1> slots_;
    std::map<int, int> commands_;
};

// Replaces the captions of a menu or menu bar, submenus included, by their
// language texts. A submenu's caption is translated too and keeps its submenu.
// Entries made from the user's own text are left as they are.
void TranslateMenu(QWidget* menu, const msg::CLanguageTable& table);

// A menu entry for a text the user typed and the program stored (a group,
// template or tag name): it reads exactly as typed ("&" is no mnemonic) and is
// never looked up in the language table.
QAction* NewUserTextAction(const QString& text, QObject* parent);
bool IsUserTextAction(const QAction* action);
