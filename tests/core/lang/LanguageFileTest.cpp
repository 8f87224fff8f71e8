/*
 * Checks the built language file and the fragment files whose contents it must match. The built
 * file must start with the FF FE mark, have an even size, and give a distinct non-empty text for
 * each of the 40 status keys and a text for each core key. Each fragment line that holds a text
 * must be UTF-8 with a key before a TAB. A key repeated across fragments must keep one text, and
 * the built table must hold exactly the fragments' keys and texts.
 */
#include "core/lang/LanguageTable.h"

#include "platform/paths/Xdg.h"
#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using msg::CLanguageTable;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

// The keys of the fixed delivery statuses; the database refuses an empty or
// repeated status name, so each needs its own non-empty text.
const char* const kStatusKeys[] = {
    "NOT_ALLOWED", "INVALID_DESTINATION_ADDRESS", "INVALID_SOURCE_ADDRESS", "ROUTE_NOT_AVAILABLE",
    "NOT_ENOUGH_CREDITS", "INVALID_MESSAGE_FORMAT", "NOT_SENT", "NOT_DELIVERED", "SENT",
    "DELIVERED", "SUBMITTED", "Send error", "Not enough credit", "Network not covered",
    "Socket exception", "Invalid credentials", "Missing destination", "Missing SMS text",
    "Missing sender name", "Invalid format", "Missing username", "Missing password",
    "Missing WAP URL", "Invalid destination", "Invalid data-coding", "Invalid ESM class",
    "Invalid SRCTON", "Invalid SRCNPI", "Invalid DESTTON", "Invalid DESTNPI", "Invalid type",
    "XML Error", "Error processing", "Missing barcode", "Missing barcode validity period",
    "COM error", "Invalid send time", "Invalid delivery report push URL", "JSON error",
    "General error",
};

// Other texts the core looks up.
const char* const kCoreKeys[] = {
    "STR_MANUFACTURER", "TV_INBOX", "TV_SENT_ITEMS", "TV_TEMPLATES", "TV_DRAFTS", "TV_OUTBOX",
    "TV_DELETED_ITEMS", "TV_SCHEDULE", "TV_CONTACTS", "TV_GROUPS", "APP_ERR_DBOPEN", "APP_ERR_REG",
    "Couldn't prepare the statement!", "Alphanumeric", "STR_NO_NEW_MSG", "STR_NO_NEW_DR",
    "TCP_ERR_WSAINITFAILED", "TCP_ERR_WRONGWINSOCK", "TCP_ERR_GETHOSTBYNAME", "TCP_SOCKETOK",
    "TCP_ERR_SOCKETFAILED", "TCP_CONNECTING", "TCP_CONECTED", "TCP_ERR_CONNECTING",
    "TCP_BYTESSENT", "TCP_BYTESRECEIVED", "TCP_BYTESDOWNLOADED", "TCP_CONDROPEDBYSERVER",
    "TCP_ERR_WSA", "TCP_DESTRUCTORCALLED", "TCP_SENDING", "TCP_WAITING", "TCP_PROCESSING",
    "TCP_LOGINFAILED",
};

// Where a key was first seen, its text and its file:line, so that a disagreement names both
// places.
struct FragmentText {
    std::string text;
    std::string file;
};

// The built file is looked for under the directory that ProgramDir gives.
fs::path BuiltLanguageFile() { return platform::ProgramDir() / "lng.txt"; }

// Sorting fixes the order in which fragments are read, and so which file:line is recorded first
// for a key, whatever order the directory lists them in.
std::vector<fs::path> Fragments()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(LNG_FRAGMENT_DIR))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Splits on LF and strips one trailing CR, so CRLF and LF files give the same lines. Opening in
// binary leaves the CR for this step to remove.
std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A line holds a text unless it is empty, starts with '#', or has only spaces, TABs, vertical tabs
// and form feeds.
bool IsTextLine(const std::string& line)
{
    return !line.empty() && line[0] != '#' &&
           line.find_first_not_of(" \t\v\f") != std::string::npos;
}

} // namespace

TEST(LanguageFile, BuiltFileHoldsEveryStatusOnceWithItsOwnText)
{
    const std::string bytes = testsupport::ReadFileBytes(BuiltLanguageFile());
    ASSERT_GE(bytes.size(), 2u) << BuiltLanguageFile();
    // FF FE is the UTF-16LE byte-order mark, and an odd size would leave half a character.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.size() % 2, 0u);

    CLanguageTable table;
    ASSERT_TRUE(table.LoadLanguageFile(BuiltLanguageFile()));
    std::set<std::u16string> texts;
    for (const char* key : kStatusKeys) {
        const std::u16string& text = table.LookupText(Utf8ToUtf16(key));
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_TRUE(texts.insert(text).second) << key << ": " << Utf16ToUtf8(text) << " is used twice";
    }
    // 40 distinct texts for the 40 listed keys means no two statuses share a text.
    EXPECT_EQ(texts.size(), 40u);
    for (const char* key : kCoreKeys)
        EXPECT_FALSE(table.LookupText(Utf8ToUtf16(key)).empty()) << key;
}

TEST(LanguageFile, FragmentsAreWellFormedAndAgree)
{
    std::map<std::string, FragmentText> seen;
    const auto fragments = Fragments();
    ASSERT_FALSE(fragments.empty());
    for (const auto& file : fragments) {
        const std::string name = file.filename().string();
        int number = 0;
        for (const auto& line : Lines(file)) {
            ++number;
            if (!IsTextLine(line))
                continue;
            const auto where = name + ":" + std::to_string(number);
            // A line that changes on a round trip through UTF-16 was not valid UTF-8.
            EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(line)), line) << where << ": not UTF-8";
            const auto tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << where << ": no TAB in \"" << line << "\"";
            EXPECT_GT(tab, 0u) << where << ": empty key";
            const std::string key = line.substr(0, tab);
            const std::string text = line.substr(tab + 1);
            // emplace keeps the first text, so a later line with the same key passes only if its
            // text is equal.
            const auto [it, added] = seen.emplace(key, FragmentText{text, where});
            EXPECT_TRUE(added || it->second.text == text)
                << key << " has different texts in " << it->second.file << " and " << where;
        }
    }

    // The built file holds exactly what the fragments say.
    CLanguageTable table;
    ASSERT_TRUE(table.LoadLanguageFile(BuiltLanguageFile()));
    // Equal sizes, with every fragment key found with its text, leave no room for a key in the
    // built file that the fragments lack.
    EXPECT_EQ(table.Size(), seen.size());
    for (const auto& [key, text] : seen)
        EXPECT_EQ(table.LookupUtf8(key), text.text) << key << " from " << text.file;
}
