// Serves the test fake gateway on 127.0.0.1 until SIGINT or SIGTERM, so that
// the real Messenger and qx-service can be tried by hand against it:
//
//   fake-gateway "$XDG_CONFIG_HOME" [user password]
//
// It writes messenger.conf under <config-home>/Messenger pointing at itself,
// prints its port, accepts every send, and answers the credit with 100 EUR.
// With a user and password it refuses any other account, as the gateway does.
// With FAKE_GATEWAY_INBOX set, its first inbox pull hands out one incoming
// message with that text (and later pulls none, as the gateway does).

#include "tests/support/gateway/FakeGateway.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <config-home> [user password]\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);   // the server's threads inherit the mask

    testsupport::FakeGateway gateway;
    if (argc == 4)
        gateway.SetAccount(argv[2], argv[3]);
    gateway.SetCredit("100", "EUR");
    if (const char* text = std::getenv("FAKE_GATEWAY_INBOX"))
        gateway.SetInboxOnce({{"4915100001", "4917000000", "0", text, ""}});
    gateway.WriteConfig(std::filesystem::path(argv[1]));
    std::printf("fake gateway on 127.0.0.1:%u, config in %s/Messenger\n",
                static_cast<unsigned>(gateway.Port()), argv[1]);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    std::printf("stopping after %zu requests\n", gateway.Requests().size());
    return 0;
}
