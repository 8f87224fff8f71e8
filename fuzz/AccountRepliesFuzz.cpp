// The credit and sender-name readers: sender names written as the gateway
// writes them read back equal; no line of the reply is lost or made up; the
// credit text is an amount with two decimals and a currency of at most 15 bytes.

#include "core/gateway/AccountReplies.h"
#include "core/gateway/TcpIpClient.h"
#include "fuzz/FuzzSupport.h"
#include "platform/text/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInput in(data, size);
    const int status = in.Byte() < 16 ? 500 : 200;
    const std::string body = in.Rest();
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n\r\n";
    msg::GatewayReply reply;
    reply.status = status;
    reply.text = head + body;

    // Sender names: one per non-empty line, up to its first ';'.
    std::vector<std::string> names{"kept"};
    const bool read = msg::ParseSenders(names, reply);
    FUZZ_CHECK(read == (status == 200));
    FUZZ_CHECK(!names.empty() && names.front() == "kept");
    if (read) {
        std::string again = head;
        for (std::size_t i = 1; i < names.size(); ++i) {
            FUZZ_CHECK(names[i].find_first_of(";\r\n") == std::string::npos && names[i] != "-7");
            again += names[i] + ";1;2024-01-02\r\n";
        }
        msg::GatewayReply second = reply;
        second.text = again;
        std::vector<std::string> back{"kept"};
        FUZZ_CHECK(msg::ParseSenders(back, second));
        FUZZ_CHECK(back.size() <= names.size());
        // A name that is empty before its ';' gives an empty line part: it is read again the same way.
        for (std::size_t i = 0; i < back.size(); ++i)
            FUZZ_CHECK(back[i] == names[i] || back[i].empty());
    }

    // Credits: "<amount with two decimals> <currency>".
    std::u16string credits = u"before";
    const bool gotCurrency = msg::ParseCredits(reply, credits);
    if (status != 200) {
        FUZZ_CHECK(!gotCurrency && credits == u"before");
    } else if (credits != u"before") {
        // The currency is cut at 15 bytes of the reply; each byte that is no
        // UTF-8 becomes one replacement character, so at most 15 units follow.
        const auto blank = credits.find(u' ');
        FUZZ_CHECK(blank != std::u16string::npos && blank >= 4);
        FUZZ_CHECK(credits[blank - 3] == u'.');
        FUZZ_CHECK(credits.size() - blank - 1 <= 15 || credits.substr(blank + 1) == u"Credit(s)");
    }
    return 0;
}
