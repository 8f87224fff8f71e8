#pragma once
// Reads the client's resources out of resource.bin beside the program,
// through the container library loaded from the same folder: the menu logo,
// then the main logo, then the language file, which fills the table. The
// library is unloaded again before this returns.

#include <QImage>

#include <filesystem>
#include <string>

namespace msg {
class CLanguageTable;
}

struct ContainerResources {
    QImage menuLogo;
    QImage mainLogo;
};

// Empty on success; otherwise the key of the error to show (ERR_MSG_DLL,
// ERR_MSG_RSC, ERR_MSG_MENULOGO, ERR_MSG_MAINLOGO or ERR_MSG_LNG). Nothing is
// kept of a step that failed.
std::string LoadResourceContainer(const std::filesystem::path& programDir,
                                  const std::string& password, msg::CLanguageTable& table,
                                  ContainerResources& resources);

// The English text of such an error: these boxes appear before the language
// table holds any text.
QString ContainerErrorText(const std::string& key);
