/*
 * Opens the resource container, reads the two logo bitmaps and then the language text, and stops
 * at the first step that fails with an error key; ContainerErrorText turns such a key into a fixed
 * English message. The caller's table and resources are written only after all three reads have
 * succeeded, so any error leaves them as they were.
 */
#include "ui/base/ResourceContainer.h"

#include "core/lang/LanguageTable.h"
#include "core/container/ContainerReader.h"
#include "ui/base/BitmapFile.h"

#include <optional>

namespace {

std::optional<QImage> ReadBitmap(const msg::CContainerReader& container, const char* name)
{
    auto bytes = container.ReadMember(name);
    if (!bytes)
        return std::nullopt;
    return BitmapFromDib(*bytes);
}

} // namespace

std::string LoadResourceContainer(const std::filesystem::path& programDir,
                                  const std::string& password, msg::CLanguageTable& table,
                                  ContainerResources& resources)
{
    msg::CContainerReader container;
    // Only Opened goes on; the two other results return before any member is read.
    switch (container.Open(programDir, password)) {
    case msg::CContainerReader::OpenResult::NoLibrary: return "ERR_MSG_DLL";
    case msg::CContainerReader::OpenResult::NoContainer: return "ERR_MSG_RSC";
    case msg::CContainerReader::OpenResult::Opened: break;
    }
    auto menuLogo = ReadBitmap(container, "menu_logo.bmp");
    if (!menuLogo)
        return "ERR_MSG_MENULOGO";
    auto mainLogo = ReadBitmap(container, "main_logo.bmp");
    if (!mainLogo)
        return "ERR_MSG_MAINLOGO";
    const auto lng = container.ReadMember("lng.txt");
    if (!lng)
        return "ERR_MSG_LNG";
    // Parsed only after both logos are in hand, so a logo error never leaves the table half filled
    // from this call.
    table.ParseLanguageText(*lng);
    // The images are moved into the caller's struct last, after the table, so that a failure
    // before this point has written nothing.
    resources.menuLogo = std::move(*menuLogo);
    resources.mainLogo = std::move(*mainLogo);
    return {};
}

QString ContainerErrorText(const std::string& key)
{
    if (key == "ERR_MSG_DLL")
        return QStringLiteral("The program cannot start: the library libcryptor.so beside it "
                              "could not be loaded. Please install the program again.");
    if (key == "ERR_MSG_RSC")
        return QStringLiteral("The program cannot start: its resource file resource.bin is "
                              "missing or damaged. Please install the program again.");
    if (key == "ERR_MSG_MENULOGO")
        return QStringLiteral("The program cannot start: the menu logo could not be read from "
                              "resource.bin. Please install the program again.");
    if (key == "ERR_MSG_MAINLOGO")
        return QStringLiteral("The program cannot start: the main logo could not be read from "
                              "resource.bin. Please install the program again.");
    if (key == "ERR_MSG_LNG")
        return QStringLiteral("The program cannot start: the language file could not be read "
                              "from resource.bin. Please install the program again.");
    // An unknown key is shown as its own text, so the box still says something.
    return QString::fromStdString(key);
}
