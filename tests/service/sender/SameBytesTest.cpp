// The client and the service put the same bytes on the wire for the fields
// of the send document, and the gateway reads them back whole.

#include "core/gateway/TcpIpClient.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "service/sender/OutboxSender.h"
#include "tests/service/LogLines.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"

#include <gtest/gtest.h>

namespace {

// The value mixes XML-special characters, a space and a two-byte UTF-8 character, so both the
// escaping and the byte-wise percent-encoding show in the output.
const std::string kField = "a&b<c \xC3\xA9";   // a&b<c é
// "+" has to be percent-encoded, while "-" and "_" pass unchanged.
const std::string kAppId = "Ab+Cd-_";

// Returns the text between the first opening tag and the next closing tag. It returns "<missing>"
// when either tag is absent, so a lost element fails the comparison visibly.
std::string Element(const std::string& raw, const std::string& name)
{
    const auto b = raw.find("<" + name + ">");
    const auto e = raw.find("</" + name + ">", b);
    if (b == std::string::npos || e == std::string::npos)
        return "<missing>";
    return raw.substr(b + name.size() + 2, e - b - name.size() - 2);
}

// Both stores get the same single row, so the client and the service send identical content.
void AddRow(testsupport::TestDatabase& store)
{
    store.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) VALUES ('" + std::string("a&b<c \xC3\xA9")
               + "', '4915112345', 'hi', 2, 1);");
}

TEST(SameBytes, BothProgramsEncodeTheDocumentsFieldsAlike)
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());

    testsupport::TestDatabase clientStore;
    AddRow(clientStore);
    msg::CTrafficLog log(dirs.data() / "log.log");
    msg::CTcpIpClient client(clientStore.language(), &log, msg::LoadConfig(), {});
    client.SetAccount(kField, kField);
    client.SetClientAppId(kAppId);
    auto window = std::make_shared<testsupport::RecordingTarget>();
    // The window answers 0 only to WR_BATCH_NEXT and 1 to every other message.
    window->SetAnswer([](const msg::WindowMessage& m) -> intptr_t { return m.wParam == msg::WR_BATCH_NEXT ? 0 : 1; });
    client.SetStatusWindow(window);
    ASSERT_EQ(msg::SendOutboxThread(client, clientStore.db()), 1);

    testsupport::TestDatabase serviceStore;
    AddRow(serviceStore);
    svc::CSqliteDb db;
    ASSERT_TRUE(db.Open(serviceStore.path().string()));
    svctest::LogLines lines;
    svc::COutboxSender sender(db, svc::LoadGatewaySettings(), [] { return svc::GatewayAccount{kField, kField, kAppId}; },
                              lines.Sink(), nullptr);
    ASSERT_EQ(sender.SendOutbox(), 1);

    // The client sends first, so `requests[0]` is its request and `requests[1]` the service's.
    const auto requests = gateway.RequestsTo(testsupport::kSendPath);
    ASSERT_EQ(requests.size(), 2u);
    const struct {
        const char* element;
        std::string bytes;
    } cases[] = {
        {"username", "a%26amp%3Bb%26lt%3Bc%20%C3%A9"},
        {"password", "a%26amp%3Bb%26lt%3Bc%20%C3%A9"},
        {"sender", "a%26amp%3Bb%26lt%3Bc%20%C3%A9"},
        {"clientappid", "Ab%2BCd-_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(Element(requests[0].raw, c.element), c.bytes);   // the client
        EXPECT_EQ(Element(requests[1].raw, c.element), c.bytes);   // the service
    }
    // The gateway's decoded fields must equal the raw inputs, so each program's encoding reverses
    // exactly. Each recipient message id must start with the app id and a colon.
    for (const auto& batch : gateway.Batches()) {
        EXPECT_EQ(batch.username, kField);
        EXPECT_EQ(batch.password, kField);
        EXPECT_EQ(batch.clientAppId, kAppId);
        ASSERT_EQ(batch.messages.size(), 1u);
        EXPECT_EQ(batch.messages[0].sender, kField);
        EXPECT_EQ(batch.messages[0].recipients.at(0).messageId.rfind(kAppId + ":", 0), 0u);
    }
}

} // namespace
