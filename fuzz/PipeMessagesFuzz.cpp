// The pipe's message handling on both ends. The client turns a status line
// into at most one window message, read up to the message's NUL; the service
// splits a command into its name and argument, never shows a password in its
// log line, and a setting command sets exactly what it carried.

#include "core/pipe/StatusTexts.h"
#include "fuzz/FuzzSupport.h"
#include "service/controller/ServiceController.h"
#include "service/pipe/ServiceCommands.h"

#include <cstdlib>
#include <strings.h>

namespace {

svc::CServiceController& Controller()
{
    static svc::CServiceController* controller = [] {
        svc::ControllerOptions options;
        options.logPath = fuzz::PrivateFolder() / "qx-service.log";
        options.programDir = fuzz::PrivateFolder();
        return new svc::CServiceController(options);
    }();
    return *controller;
}

void CheckClientLine(const std::string& line)
{
    const unsigned id = msg::StatusTextMessage(line);
    // The first status text found decides: the line twice gives the same message.
    FUZZ_CHECK(msg::StatusTextMessage(line + line) == id || id == 0);
    // A message is read up to its NUL: what follows it changes nothing.
    const std::string text = line.substr(0, line.find('\0'));
    FUZZ_CHECK(msg::StatusTextMessage(text + std::string(1, '\0') + "Sync On") == msg::StatusTextMessage(text)
               || text.size() != line.size());
}

void CheckServiceCommand(const std::string& text)
{
    const svc::CommandText command = svc::SplitCommand(text);
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        FUZZ_CHECK(command.name == text && command.argument.empty());
    } else {
        FUZZ_CHECK(command.name + " " + command.argument == text);
        FUZZ_CHECK(command.name.find(' ') == std::string::npos);
    }
    // The password command in any letter case: a mistyped one still carries it.
    const std::string shown = svc::MaskCommandForLog(text);
    const bool password = ::strcasecmp(command.name.c_str(), "CMD_SET_PASSWORD") == 0;
    if (password && !command.argument.empty())
        FUZZ_CHECK(shown == command.name + " " + svc::kSecretMask);
    else
        FUZZ_CHECK(shown == text);

    // Setting commands only: the others start threads and connections.
    auto& controller = Controller();
    const int code = controller.CommandCode(command.name);
    if (code < svc::CMD_SET_APPID || code > svc::CMD_SET_SEND_ONCE)
        return;
    controller.DispatchCommand(text);
    const svc::ServiceSettings s = controller.GetSettings();
    const std::string& a = command.argument;
    switch (code) {
    case svc::CMD_SET_APPID: FUZZ_CHECK(s.appId == a); break;
    case svc::CMD_SET_SQL: FUZZ_CHECK(s.sql == a); break;
    case svc::CMD_SET_MSG_DB: FUZZ_CHECK(s.messengerDb == a); break;
    case svc::CMD_SET_USERNAME: FUZZ_CHECK(s.userName == a); break;
    case svc::CMD_SET_PASSWORD: FUZZ_CHECK(s.password == a); break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInput in(data, size);
    while (!in.Empty()) {
        // One message of the pipe: at most 1024 bytes with its NUL.
        const std::string message = in.Until('\n').substr(0, 1023);
        CheckClientLine(message);
        CheckServiceCommand(message.substr(0, message.find('\0')));
    }
    return 0;
}
