/*
 * Keeps an array of menu icon pixmaps loaded from bitmap files and a map from command ids to slots
 * of that array, then walks menus and menu bars recursively to set each entry's icon or translate
 * its caption. Actions carry their command id and a user-text flag as Qt dynamic properties, which
 * is how the icon lookup and the translation skip find them. Until BuildMenuIconMap has run, the
 * map is empty, every lookup gives slot 0 and SetMenuIcons clears the icons.
 */
#include "ui/base/MenuIconTable.h"

#include "ui/base/LangText.h"
#include "ui/base/BitmapMask.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace {

constexpr char kCommandProperty[] = "commandId";
constexpr char kUserTextProperty[] = "userText";

// Command id -> icon slot.
constexpr std::pair<int, int> kCommandIcons[] = {
    {32901, 7},  {32917, 5},  {32819, 2},  {32904, 13}, {32879, 15}, {32905, 16},
    {32908, 10}, {32907, 11}, {32876, 16}, {33001, 17}, {33002, 18}, {33003, 19},
    {33004, 20}, {33005, 21}, {33006, 22}, {35000, 6},  {35001, 14}, {35051, 16},
    {35044, 5},  {35056, 7},  {35043, 2},  {35046, 4},  {35045, 3},  {1005, 16},
    {35052, 9},  {35049, 11}, {35053, 10}, {35054, 1},  {35055, 23}, {35100, 24},
    {35101, 24}, {35102, 24}, {35103, 24}, {35063, 25}, {32796, 27}, {32797, 3},
    {32781, 26}, {32777, 2},  {1004, 29},  {1006, 28},  {34000, 24}, {34001, 24},
    {34002, 24}, {34003, 24}, {39005, 30}, {39004, 6},  {32878, 15},
};

} // namespace

const std::array<const char*, CMenuIconTable::kIconCount + 1> CMenuIconTable::kIconNames = {
    "",          "clearcontacts", "delete",  "duplicate", "edit",     "export",
    "forward",   "import",        "includeingroup", "move2draft", "newcontact", "newgroup",
    "newsms",    "newtemplate",   "resend",  "restore",   "send",     "yellow",
    "red",       "green",         "cyan",    "purple",    "magenta",  "ungroup",
    "tag",       "newtag",        "paste",   "cut",       "table",    "pb",
    "reply",
};

int CommandId(const QAction* action)
{
    // An action without the property gives an invalid QVariant, whose toInt() is 0, the same value
    // that means no command.
    return action ? action->property(kCommandProperty).toInt() : 0;
}

void SetCommandId(QAction* action, int id)
{
    action->setProperty(kCommandProperty, id);
}

QAction* NewUserTextAction(const QString& text, QObject* parent)
{
    // A menu reads "&x" as a mnemonic and "&&" as one "&".
    auto* action = new QAction(QString(text).replace(u'&', QStringLiteral("&&")), parent);
    action->setProperty(kUserTextProperty, true);
    return action;
}

bool IsUserTextAction(const QAction* action)
{
    return action && action->property(kUserTextProperty).toBool();
}

void CMenuIconTable::BuildMenuIconMap(const std::filesystem::path& programDir)
{
    // Cleared first because emplace below never overwrites an existing key: on a second call,
    // entries from the first call would otherwise stay.
    commands_.clear();
    slots_[0] = QPixmap();
    const auto dir = programDir / "res" / "context";
    for (int i = 1; i <= kIconCount; ++i) {
        BitmapMask icon;
        // Slot i takes name i of kIconNames, so the two arrays share their indices; index 0 has an
        // empty name and is never loaded.
        const auto file = dir / (std::string(kIconNames[size_t(i)]) + ".bmp");
        icon.image = QImage(QString::fromStdString(file.string()), "BMP");
        icon.CreateMask();
        slots_[size_t(i)] = icon.Transparent();
    }
    for (const auto& [command, slot] : kCommandIcons)
        commands_.emplace(command, slot);
}

int CMenuIconTable::FindMenuIcon(int commandId) const
{
    auto it = commands_.find(commandId);
    return it == commands_.end() ? 0 : it->second;
}

const QPixmap& CMenuIconTable::Icon(int slot) const
{
    // Any slot outside 0 to kIconCount falls back to slot 0, which holds a null pixmap, so the
    // reference returned is always to an element of slots_.
    return slot >= 0 && slot <= kIconCount ? slots_[size_t(slot)] : slots_[0];
}

void CMenuIconTable::SetMenuIcons(QWidget* menu) const
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        // An entry with a submenu gets no icon of its own; only the entries of its submenu are
        // set.
        if (action->menu()) {
            SetMenuIcons(action->menu());
            continue;
        }
        if (action->isSeparator())
            continue;
        const QPixmap& icon = Icon(FindMenuIcon(CommandId(action)));
        // A null pixmap clears an icon set earlier instead of leaving it in place.
        action->setIcon(icon.isNull() ? QIcon() : QIcon(icon));
    }
}

void TranslateMenu(QWidget* menu, const msg::CLanguageTable& table)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || IsUserTextAction(action))
            continue;
        // The key comes from the current caption, so a second call looks up the text that the
        // first call put there, not the original caption.
        QString key = action->text();
        key.remove(u'\t');
        if (!key.isEmpty()) {
            const QString text = LangText(table, key);
            // A missing key gives empty text, so the entry keeps the caption it had.
            if (!text.isEmpty())
                action->setText(text);
        }
        // The submenu is walked after its own caption is set, so both the entry and the entries
        // under it are translated.
        if (action->menu())
            TranslateMenu(action->menu(), table);
    }
}
