/*
 * Checks the menu helpers against the icons in the build's bin folder: TranslateMenu over a menu
 * bar with a submenu, the map from command id to icon slot and its loading from a given program
 * folder, and BitmapFromDib on a good 16 by 16 bitmap and on copies with one header field broken.
 */
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/BitmapFile.h"
#include "ui/base/MenuIconTable.h"

#include "QtTestMain.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

const fs::path kBin = BUILD_BIN_DIR;

QAction* Add(QMenu* menu, const QString& caption, int id)
{
    QAction* a = menu->addAction(caption);
    SetCommandId(a, id);
    return a;
}

// Writes v little-endian at offset at; for example, 12 at offset 14 makes bytes 14 to 17 read 0C
// 00 00 00.
std::string WithU32(std::string bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i) & 0xFF);
    return bytes;
}

} // namespace

class MenuAndBitmapTest : public QObject {
    Q_OBJECT
private slots:
    void translateMenuUsesCaptionsWithoutTabsAsKeys();
    void menuIconsFollowTheCommandMap();
    void menuIconsComeFromBesideTheProgram();
    void bitmapHeadersAreCheckedBeforeUse();
};

void MenuAndBitmapTest::translateMenuUsesCaptionsWithoutTabsAsKeys()
{
    msg::CLanguageTable language;
    // Each line is the caption with its tabs removed, a tab, then the translation, so
    // "MessageCtrl+N" is the key for "Message\tCtrl+N".
    testsupport::LoadLanguageLines(language,
                                   "MessageCtrl+N\tNew &message\tCtrl+N\n"
                                   "&Copy\t&Kopieren\n"
                                   "&New\tNe&u\n"
                                   "Empty\t\n");
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File"));   // no text: stays
    QMenu* sub = file->addMenu(QStringLiteral("&New"));
    QAction* message = Add(sub, QStringLiteral("Message\tCtrl+N"), 32771);
    QAction* copy = Add(file, QStringLiteral("&Copy"), 32797);
    // Its line has an empty translation, so the caption stays as it was.
    QAction* empty = Add(file, QStringLiteral("Empty"), 1);
    file->addSeparator();

    TranslateMenu(&bar, language);
    QCOMPARE(message->text(), QStringLiteral("New &message\tCtrl+N"));
    QCOMPARE(copy->text(), QStringLiteral("&Kopieren"));
    QCOMPARE(empty->text(), QStringLiteral("Empty"));
    QCOMPARE(file->title(), QStringLiteral("&File"));
    QCOMPARE(sub->title(), QStringLiteral("Ne&u"));
    QCOMPARE(sub->actions().size(), 1);   // the submenu stays whole
    // The command id set by Add survives the new text.
    QCOMPARE(CommandId(message), 32771);
}

void MenuAndBitmapTest::menuIconsFollowTheCommandMap()
{
    CMenuIconTable table;
    table.BuildMenuIconMap(kBin);
    // Pairs of a command id and the slot the map gives it; an id the map does not know, such as
    // 12345, gets slot 0.
    const struct {
        int command;
        int slot;
    } cases[] = {{32901, 7}, {35043, 2}, {1005, 16}, {32797, 3}, {39005, 30}, {32878, 15},
                 {33007, 0}, {12345, 0}};
    for (const auto& c : cases)
        QCOMPARE(table.FindMenuIcon(c.command), c.slot);
    // Slot 0 means no icon and has none; every slot from 1 to kIconCount loads a 16 by 16 icon,
    // named in the failure message.
    QCOMPARE(table.Icon(0).isNull(), true);
    for (int slot = 1; slot <= CMenuIconTable::kIconCount; ++slot) {
        QVERIFY2(!table.Icon(slot).isNull(), CMenuIconTable::kIconNames[size_t(slot)]);
        QCOMPARE(table.Icon(slot).size(), QSize(16, 16));
    }
}

void MenuAndBitmapTest::menuIconsComeFromBesideTheProgram()
{
    // A program folder whose icon for "reply" is missing.
    TempDir program;
    fs::create_directories(program / "res" / "context");
    // Copies every icon but reply.bmp, so command 39005, slot 30 above, has nothing to load.
    for (const auto& entry : fs::directory_iterator(kBin / "res" / "context"))
        if (entry.path().filename() != "reply.bmp")
            fs::copy_file(entry.path(), program / "res" / "context" / entry.path().filename());

    CMenuIconTable table;
    table.BuildMenuIconMap(program.path());
    QMenu menu;
    QAction* reply = Add(&menu, QStringLiteral("Reply"), 39005);
    QAction* forward = Add(&menu, QStringLiteral("Forward"), 39004);
    QAction* purple = Add(&menu, QStringLiteral("Seventh colour"), 33007);
    QMenu* colours = menu.addMenu(QStringLiteral("Colour"));
    QAction* red = Add(colours, QStringLiteral("Red"), 33002);
    // Icons reach the submenu's actions too, as red shows; an action whose slot is 0, such as
    // 33007, gets none.
    table.SetMenuIcons(&menu);
    QVERIFY(reply->icon().isNull());
    QVERIFY(!forward->icon().isNull());
    QVERIFY(purple->icon().isNull());
    QVERIFY(!red->icon().isNull());

    // The current folder plays no part.
    const auto cwd = fs::current_path();
    TempDir elsewhere;
    fs::current_path(elsewhere.path());
    CMenuIconTable again;
    again.BuildMenuIconMap(kBin);
    // Put back before the check, so a failed check still leaves the working folder as the other
    // tests expect.
    fs::current_path(cwd);
    QVERIFY(!again.Icon(30).isNull());
}

void MenuAndBitmapTest::bitmapHeadersAreCheckedBeforeUse()
{
    const std::string good = ReadFileBytes(kBin / "res" / "context" / "send.bmp");
    // 54 bytes are the 14-byte file header plus the 40-byte info header of a standard bitmap.
    QVERIFY(good.size() > 54);
    auto image = BitmapFromDib(good);
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), QSize(16, 16));

    // Each case breaks one thing in the good file. The fields lie at offset 10 (start of the
    // pixels), 14 (info header size), 18 (width), 22 (height) and 30 (compression). 0xFFFFFFF0
    // read as a signed width is -16.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a bitmap", "GIF89a" + std::string(100, '\0')},
        {"pixels past the end", good.substr(0, good.size() - 10)},
        {"bits offset past the end", WithU32(good, 10, uint32_t(good.size() + 4))},
        {"bits offset inside the header", WithU32(good, 10, 20)},
        {"header size too small", WithU32(good, 14, 12)},
        {"zero width", WithU32(good, 18, 0)},
        {"negative width", WithU32(good, 18, 0xFFFFFFF0u)},
        {"huge height", WithU32(good, 22, 1u << 30)},
        {"compressed", WithU32(good, 30, 1)},
    };
    for (const auto& c : cases)
        QVERIFY2(!BitmapFromDib(c.bytes).has_value(), c.what);
}

UI_TEST_CLASS(MenuAndBitmapTest)
#include "MenuAndBitmapTest.moc"
