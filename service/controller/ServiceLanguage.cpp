// The controller's language table. It comes from the resource container
// beside the program, opened through the container library, as the client
// reads it; a build without a container reads the plain lng.txt beside the
// program instead.

#include "service/controller/ServiceController.h"

#include "core/container/ContainerReader.h"
#include "core/settings/Config.h"

namespace svc {
namespace {

constexpr const char* kContainerName = "resource.bin";
constexpr const char* kLanguageMember = "lng.txt";

} // namespace

bool CServiceController::LoadLanguage(const std::filesystem::path& programDir)
{
    const std::filesystem::path container = programDir / kContainerName;
    std::error_code ec;
    if (!std::filesystem::exists(container, ec))
        return language_.LoadLanguageFile(programDir / kLanguageMember);

    msg::CContainerReader reader;
    switch (reader.Open(programDir, msg::LoadConfig().containerPassword)) {
    case msg::CContainerReader::OpenResult::NoLibrary: LogMessage("ERR_MSG_DLL"); return false;
    case msg::CContainerReader::OpenResult::NoContainer: LogMessage("ERR_MSG_RSC"); return false;
    case msg::CContainerReader::OpenResult::Opened: break;
    }
    const auto text = reader.ReadMember(kLanguageMember);
    if (!text) {
        LogMessage("ERR_MSG_LNG");
        return false;
    }
    language_.ParseLanguageText(*text);
    return true;
}

} // namespace svc
