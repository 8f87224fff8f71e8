// The system's words for a network failure, with the number.

#include "core/http/AddressList.h"
#include "core/http/ErrorWords.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

// Checks that each failure is given as its text followed by the number in brackets. Plain errno
// values go through SystemErrorWords and resolver codes through ResolverErrorWords. A CAddressList
// whose lookup failed keeps those words, also after a move, and the moved-to list can still
// resolve afterwards.
TEST(ErrorWords, SystemFailuresReadAsTheirWordsAndNumber)
{
    const struct {
        int error;
        const char* words;
    } cases[] = {
        {ECONNREFUSED, "Connection refused (error 111)"},
        {EADDRNOTAVAIL, "Cannot assign requested address (error 99)"},
        {ENETUNREACH, "Network is unreachable (error 101)"},
        {ETIMEDOUT, "Connection timed out (error 110)"},
    };
    // Each case must match exactly, the words and the bracketed number alike.
    for (const auto& c : cases)
        EXPECT_EQ(msg::SystemErrorWords(c.error), c.words);
}

TEST(ErrorWords, ResolverFailuresReadAsTheResolversWords)
{
    EXPECT_EQ(msg::ResolverErrorWords(EAI_NONAME), "Name or service not known (error -2)");
    EXPECT_EQ(msg::ResolverErrorWords(EAI_AGAIN), "Temporary failure in name resolution (error -3)");
    // A failure inside the system is told by its errno, not as "System error".
    EXPECT_EQ(msg::ResolverErrorWords(EAI_SYSTEM, EMFILE), "Too many open files (error 24)");
}

TEST(ErrorWords, AFailedLookupKeepsItsWords)
{
    msg::CAddressList list;
    // The name cannot be resolved, so Resolve returns the resolver's code and leaves the list
    // empty.
    EXPECT_EQ(list.Resolve("unresolvable..invalid", 80, AF_UNSPEC), EAI_NONAME);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.ErrorWords(), "Name or service not known (error -2)");
    // The failure's words move with the list, and a later successful Resolve on the moved-to list
    // fills it.
    msg::CAddressList moved(std::move(list));
    EXPECT_EQ(moved.ErrorWords(), "Name or service not known (error -2)");
    EXPECT_EQ(moved.Resolve("127.0.0.1", 80, AF_INET), 0);
    EXPECT_FALSE(moved.Empty());
}
