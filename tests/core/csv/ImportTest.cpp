/*
 * Drives ImportContacts and the recipient checks over CSV lines into a test database. An import
 * with commit false is a preview: it reports each failed line with its column and reason. A
 * preview keeps rows only when no line fails except an ignored header; with commit true, the good
 * rows are kept despite failures. Further tests fix the group bit masks, locking during preview
 * and parsing, whole-import rollback on database errors, and date reading. Real-world files pass
 * through CCsvFile first, then into both the contact book and recipient rows.
 */
#include "core/csv/ContactImport.h"
#include "core/csv/CsvFile.h"
#include "core/csv/CsvText.h"
#include "core/csv/RecipientImport.h"
#include "platform/text/Utf.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using msg::ContactField;
using msg::ImportFailure;
using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

class ContactImportTest : public ::testing::Test {
protected:
    TestDatabase t;

    // Maps column 0 to the name, 1 to the number and 2 to the birth date. A group of -1 puts the
    // contacts into no group.
    msg::ContactImportOptions Options(int group, bool ignoreFirst = false)
    {
        msg::ContactImportOptions options;
        options.columns = {{0, ContactField::Name}, {1, ContactField::Gsm}, {2, ContactField::BirthDate}};
        options.groupId = group;
        options.ignoreFirstRow = ignoreFirst;
        return options;
    }

    msg::ContactImportResult Import(const std::string& text, const msg::ContactImportOptions& options,
                                    bool commit)
    {
        // The split lines are views into the text, so the text is kept in a member that outlives
        // the call.
        text_ = text;
        return msg::ImportContacts(t.handle(), msg::SplitCsvLines(text_, options.separators), options, commit);
    }

    std::string text_;
};

TEST_F(ContactImportTest, KnownNumberJoinsTheGroupOnlyWhenTheUserGoesOn)
{
    t.Exec("INSERT INTO tblContact(NAME, GSM) VALUES('Old', '4912345')");
    const std::string file = "Ann;+49 12345;\nBob;4955555;2024-02-29\n";

    // First pass: the failure is shown and nothing is kept (Back).
    msg::ContactImportResult shown = Import(file, Options(3), false);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_FALSE(shown.committed);
    ASSERT_EQ(shown.failed.size(), 1u);
    EXPECT_EQ(shown.failed[0].line, 0u);
    EXPECT_EQ(shown.failed[0].column, 1);
    EXPECT_EQ(shown.failed[0].reason, ImportFailure::Duplicate);
    EXPECT_EQ(t.Rows("SELECT NAME, GSM, GROUPS FROM tblContact"), (Rows{{"Old", "4912345", "0"}}));

    // Next: the same rows, committed with the failure.
    msg::ContactImportResult kept = Import(file, Options(3), true);
    // Committing stores Bob and also adds group 3 to Old's row, so bit 3 gives GROUPS 8. An empty
    // birth date stays NULL.
    ASSERT_TRUE(kept.committed);
    EXPECT_EQ(kept.inserted, 1u);
    EXPECT_EQ(t.Rows("SELECT NAME, GSM, GROUPS, HGROUPS, typeof(BIRTHDATE) FROM tblContact ORDER BY PKID"),
              (Rows{{"Old", "4912345", "8", "0", "null"}, {"Bob", "4955555", "8", "0", "integer"}}));
    EXPECT_EQ(t.Value("SELECT BIRTHDATE FROM tblContact WHERE NAME = 'Bob'"), "45351"); // the column's numeric affinity keeps whole days as integers
}

TEST_F(ContactImportTest, GroupMasks)
{
    struct Case {
        int group;
        const char* groups;
        const char* hgroups;
    } cases[] = {{70, "0", "64"}, {-1, "0", "0"}, {63, "-9223372036854775808", "0"}, {0, "1", "0"}};
    // Groups 0 to 63 set bit n of GROUPS: 0 gives 1, and 63 gives the sign bit, printed as the
    // lowest 64-bit value. Groups from 64 up set bit n - 64 of HGROUPS, so 70 gives 64. Nothing
    // fails here, so even a preview keeps the row.
    for (const Case& c : cases) {
        t.Exec("DELETE FROM tblContact");
        ASSERT_TRUE(Import("Ann;4912345;", Options(c.group), false).committed);
        EXPECT_EQ(t.Rows("SELECT GROUPS, HGROUPS FROM tblContact"), (Rows{{c.groups, c.hgroups}}))
            << "group " << c.group;
    }
}

TEST_F(ContactImportTest, BadNumbersAndRepeatsFailWithTheirReason)
{
    const msg::ContactImportResult result =
        Import("Ann;4912345\nBad;12\nTwice;4912345\nEmpty;\n", Options(5), false);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.failed.size(), 3u);
    EXPECT_EQ(result.failed[0].line, 1u);
    EXPECT_EQ(result.failed[0].reason, ImportFailure::InvalidNumber);
    EXPECT_EQ(result.failed[1].line, 2u);
    EXPECT_EQ(result.failed[1].reason, ImportFailure::Duplicate);
    EXPECT_EQ(result.failed[2].reason, ImportFailure::InvalidNumber);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

TEST_F(ContactImportTest, OnlyTheHeaderFailingCommitsAtOnce)
{
    const msg::ContactImportResult result =
        Import("name;mobile;born\nAnn;4912345;\nBob;4955555;\n", Options(-1, true), false);
    ASSERT_TRUE(result.committed);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].line, 0u);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "2");
}

TEST_F(ContactImportTest, NoLockIsHeldWhileTheFailuresAreShown)
{
    ASSERT_FALSE(Import("Ann;4912345\nBad;1\n", Options(1), false).committed);
    // Another connection writes at once, and a row this connection writes
    // meanwhile is kept whatever the user chooses next.
    sqlite3* other = nullptr;
    // The second connection writes without any busy wait, so the preview left no lock behind.
    ASSERT_EQ(sqlite3_open(t.path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO tblGroup(PKID, NAME) VALUES(9, 'Other')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    // Had the preview left a transaction open on this connection, this insert would belong to it.
    // The count shows the insert is stored on its own.
    t.Exec("INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE) VALUES('+1', 'me', 'hello')");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblInbox"), "1");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

// The file is read holding no lock on the store: another program writes at
// once while the rows are parsed; only the move into the book locks.
TEST_F(ContactImportTest, ReadingTheFileHoldsNoLockOnTheStore)
{
    std::string file;
    // 3000 rows make the parse long enough for progress calls to come in while rows are still
    // being read.
    for (int i = 0; i < 3000; ++i)
        file += "N" + std::to_string(i) + ";49" + std::to_string(100000 + i) + ";\n";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().c_str(), &other), SQLITE_OK);
    // With only 50 ms of waiting, a write made during parsing would fail with SQLITE_BUSY if the
    // import held a lock at that point.
    sqlite3_busy_timeout(other, 50);
    std::vector<int> writes;
    msg::ContactImportOptions options = Options(-1);
    options.progress = [&](std::size_t row, std::size_t) {
        // Calls with row 0 are skipped. The expected vector requires exactly two later calls, each
        // with a write that succeeds.
        if (row > 0)
            writes.push_back(sqlite3_exec(other, "INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE) VALUES('+1', 'me', 'x')",
                                          nullptr, nullptr, nullptr));
    };
    const msg::ContactImportResult result = Import(file, options, false);
    sqlite3_close(other);
    ASSERT_TRUE(result.committed) << result.error;
    EXPECT_EQ(writes, (std::vector<int>{SQLITE_OK, SQLITE_OK}));
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "3000");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblInbox"), "2");
}

TEST_F(ContactImportTest, AnyOtherErrorRollsTheWholeImportBack)
{
    // The trigger aborts the insert for the second line, after Ann's row has already gone in.
    t.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblContact WHEN NEW.NAME = 'Stop'"
           " BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
    const msg::ContactImportResult result = Import("Ann;4912345\nStop;4955555\nCid;4966666\n", Options(2), true);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.committed);
    EXPECT_NE(result.error.find("refused by trigger"), std::string::npos);
    // No row remains, so Ann's insert was undone with the rest even though commit was true.
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

TEST_F(ContactImportTest, FieldsGoToTheirColumnsDecodedAndDatesRead)
{
    msg::ContactImportOptions options;
    options.columns = {{0, ContactField::Gsm}, {2, ContactField::Surname}, {3, ContactField::BirthDate},
                       {4, ContactField::Email}};
    options.separators = ",";
    // Every mapped field passes through toUtf8, empty ones too, so the empty email becomes "<>".
    // NAME is unmapped and stays NULL, and column 1 is never stored.
    options.toUtf8 = [](std::string_view raw) { return "<" + std::string(raw) + ">"; };
    // parseDate receives the converted text, which is why it compares against the wrapped form.
    // "nonsense" yields no date, so BIRTHDATE stays NULL.
    options.parseDate = [](const std::string& text) -> std::optional<double> {
        return text == "<12.03.1980>" ? std::optional<double>(29292.0) : std::nullopt;
    };
    ASSERT_TRUE(Import("4912345,skip,\"Lee, Jr\",12.03.1980,\n4955555,x,Roe,nonsense,a@b\n", options, false)
                    .committed);
    EXPECT_EQ(t.Rows("SELECT GSM, NAME, SURNAME, BIRTHDATE, EMAIL FROM tblContact ORDER BY PKID"),
              (Rows{{"4912345", "NULL", "<Lee, Jr>", "29292", "<>"}, {"4955555", "NULL", "<Roe>", "NULL", "<a@b>"}}));
}

// Files as people have them: exported from a phone or a mail program, from a
// colleague's Windows, hand-made. Every file has a header and the columns
// given name, family name, mobile number, note. What goes in is what the
// wizard does: lines, the mark skipped, the delimiter sniffed.
struct RealFile {
    const char* name;
    std::string bytes;
    const char* separators; // what sniffing picks
    Rows contacts;          // NAME, SURNAME, GSM, REMARK, in file order
};

void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }

// UTF-8 text as a file in UTF-16 with its byte-order mark.
std::string Utf16File(std::string_view utf8, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : u"\uFEFF" + platform::Utf8ToUtf16(utf8)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A spreadsheet's "Unicode text" export: TAB between the fields. A NUL
// character inside a field is not stored.
const std::string kUnicodeText = std::string("Name\tSurname\tMobile\tNote\r\n"
                                             "Anke\tBrandt\t+49 171 8888888\t\"zwei\r\nZeilen\"\r\n"
                                             "Борис\tЖуков\t+7 912 000-00-01\tx") +
                                 '\0' + "y\r\n";
// The NUL is dropped, so "x\0y" arrives as "xy". Numbers lose their blanks, dashes and plus sign.
const Rows kUnicodeContacts = {{"Anke", "Brandt", "491718888888", "zwei\r\nZeilen"},
                               {"Борис", "Жуков", "79120000001", "xy"}};

// Quoted line breaks of each kind stay inside the note, and "+49 (0)171" and "0049 171" both
// become 49171. The unclosed quote stays as text on its own line, and the next line is still read
// as a contact.
const RealFile kRealFiles[] = {
    {"mailExport",
     "Given Name,Family Name,Phone 1 - Value,Notes\r\n"
     "Zoë,\"Lee, Jr\",+49 171 1111111,\"Line one\r\nLine two\"\r\n"
     "\"Bob \"\"The Builder\"\"\",Smith,0049 171 2222222,\"a\nb\nc\"\r\n"
     "Cid,Roe,+49 (0)171 3333333,\"old\rMac\rbreaks\"\r\n"
     "Dee,Doe,\"+49 171 4444444\",plain\r\n",
     ",",
     {{"Zoë", "Lee, Jr", "491711111111", "Line one\r\nLine two"},
      {"Bob \"The Builder\"", "Smith", "491712222222", "a\nb\nc"},
      {"Cid", "Roe", "491713333333", "old\rMac\rbreaks"},
      {"Dee", "Doe", "491714444444", "plain"}}},
    {"unclosedQuote",
     "Given Name,Family Name,Phone 1 - Value,Notes\n"
     "Eve,Ok,+49 171 5555555,\"unclosed note\n"
     "Fay,Fox,+49 171 6666666,fine\n",
     ",",
     {{"Eve", "Ok", "491715555555", "\"unclosed note"}, {"Fay", "Fox", "491716666666", "fine"}}},
    {"utf8WithMark",
     "\xEF\xBB\xBFИмя;Фамилия;Телефон;Заметка\r\n"
     "Анна;Иванова;+7 912 345-67-89;\"Москва;\r\nул. Ленина\"\r\n"
     "Jürgen;Müller;0049 171 7777777;\r\n",
     ";",
     {{"Анна", "Иванова", "79123456789", "Москва;\r\nул. Ленина"}, {"Jürgen", "Müller", "491717777777", ""}}},
    {"windows1251",
     "\xC8\xEC\xFF;\xD4\xE0\xEC\xE8\xEB\xE8\xFF;\xD2\xE5\xEB\xE5\xF4\xEE\xED;\xC7\xE0\xEC\xE5\xF2\xEA\xE0\r\n"
     "\xCF\xB8\xF2\xF0;\xD1\xE8\xE4\xEE\xF0\xEE\xE2;+7 495 123-45-67;\"\xC7\xE0\xEC\xE5\xF2\xEA\xE0, "
     "\"\"\xE2\xE0\xE6\xED\xE0\xFF\"\"\r\n\xE2\xF2\xEE\xF0\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0\"\r\n",
     ";",
     {{"\xCF\xB8\xF2\xF0", "\xD1\xE8\xE4\xEE\xF0\xEE\xE2", "74951234567",
       "\xC7\xE0\xEC\xE5\xF2\xEA\xE0, \"\xE2\xE0\xE6\xED\xE0\xFF\"\r\n\xE2\xF2\xEE\xF0\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0"}}},
    {"utf16LittleEndian", Utf16File(kUnicodeText, false), "\t", kUnicodeContacts},
    {"utf16BigEndian", Utf16File(kUnicodeText, true), "\t", kUnicodeContacts},
};


class RealFileImport : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFileImport, EveryContactWholeAndNoJunkRows)
{
    const RealFile& file = GetParam();
    TestDatabase t;
    // CCsvFile decodes UTF-16, skips the mark and sniffs the delimiter before any line is cut.
    const msg::CCsvFile csv(file.bytes);
    const auto& lines = csv.Lines();
    msg::ContactImportOptions options;
    options.separators = csv.Separators();
    EXPECT_EQ(options.separators, file.separators);
    options.columns = {{0, ContactField::Name}, {1, ContactField::Surname}, {2, ContactField::Gsm},
                       {3, ContactField::Remark}};
    options.ignoreFirstRow = true;
    // This preview commits because the header is the only line that fails.
    const msg::ContactImportResult result = msg::ImportContacts(t.handle(), lines, options, false);
    ASSERT_TRUE(result.committed) << result.error;
    ASSERT_EQ(result.failed.size(), 1u); // the header alone
    EXPECT_EQ(result.inserted, file.contacts.size());
    EXPECT_EQ(t.Rows("SELECT NAME, SURNAME, GSM, REMARK FROM tblContact ORDER BY PKID"), file.contacts);
}

TEST_P(RealFileImport, TheSameFileAsRecipients)
{
    const RealFile& file = GetParam();
    const msg::CCsvFile csv(file.bytes);
    const auto& lines = csv.Lines();
    const std::string_view separators = csv.Separators();
    // Column 2 holds the number. The header fails the number check, which leaves exactly one
    // failure per file.
    const msg::RecipientCheck check = msg::CheckRecipientLines(lines, 2, separators, true);
    ASSERT_EQ(check.failed.size(), 1u);
    // Number, no title, name, surname, the note as a tag.
    Rows expected;
    for (const auto& c : file.contacts)
        expected.push_back({c[2], "", c[0], c[1], c[3]});
    // The mapping lists the columns for number, title, name, surname and tag. A -1 gives an empty
    // string.
    EXPECT_EQ(msg::BuildRecipientRows(lines, check.accepted, {2, -1, 0, 1, 3}, separators), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileImport, ::testing::ValuesIn(kRealFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactImportTest, BirthDatesNotUnderstoodAreCountedWithTheFirstFew)
{
    // Bad dates of rows that fail are not counted: those rows are not stored.
    const std::string file = "Ann;4911111;1991-01-4x\nBob;4922222;1991-1x-04\nCid;4933333;1991-01-04\n"
                             "Dee;4944444;\nEve;4955555;  \nFay;4966666;31.02.1991\nGus;12;garbage\n"
                             "Hal;4911111;1991--1-04\nIda;4977777;1991-01--4\n";
    // Gus fails on the number 12 and Hal repeats Ann's number, so their bad dates are not counted.
    // Among stored rows, Ann, Bob, Fay and Ida have unread dates, giving 4; empty and blank dates
    // are not counted. The samples here hold only the first three.
    const msg::ContactImportResult result = Import(file, Options(-1), true);
    ASSERT_TRUE(result.committed) << result.error;
    EXPECT_EQ(result.unreadDates, 4u);
    EXPECT_EQ(result.unreadDateSamples, (std::vector<std::string>{"1991-01-4x", "1991-1x-04", "31.02.1991"}));
    EXPECT_EQ(t.Rows("SELECT NAME, typeof(BIRTHDATE) FROM tblContact ORDER BY PKID"),
              (Rows{{"Ann", "null"}, {"Bob", "null"}, {"Cid", "integer"}, {"Dee", "null"}, {"Eve", "null"},
                    {"Fay", "null"}, {"Ida", "null"}}));
    // The count starts again at zero for each import.
    EXPECT_EQ(Import("Jo;4988888;1991-01-04\n", Options(-1), true).unreadDates, 0u);
}

TEST(ImportDate, IsoAndOleNumbers)
{
    // Dates count days from 1899-12-30, so that day is 0 and 1991-01-04 is 33242. A plain number
    // is taken as the day count itself.
    EXPECT_EQ(msg::ParseImportDate("1899-12-30"), 0.0);
    EXPECT_EQ(msg::ParseImportDate("45351.5"), 45351.5);
    EXPECT_FALSE(msg::ParseImportDate(""));
    // An impossible day, a slash-separated date and "nan" all give no value.
    EXPECT_FALSE(msg::ParseImportDate("2024-02-30"));
    EXPECT_FALSE(msg::ParseImportDate("12/03/1980"));
    EXPECT_FALSE(msg::ParseImportDate("nan"));
}

TEST(ImportDate, EveryDigitOfTheIsoFormIsADigit)
{
    EXPECT_EQ(msg::ParseImportDate("1991-01-04"), 33242.0);
    // Every position must be a digit. A sign, blank or extra dash fails, and so do month 0, month
    // 13 and day 0.
    for (const char* bad : {"1991-01-4x", "1991-1x-04", "199x-01-04", "1991-01--4", "1991--1-04", "-991-01-04",
                            "1991-01-+4", "1991-01- 4", "1991-00-04", "1991-13-04", "1991-01-00"})
        EXPECT_FALSE(msg::ParseImportDate(bad)) << bad;
}

TEST(RecipientImport, AcceptsValidNumbersAndBuildsRowsByMapping)
{
    // "+49 (0)12 345" normalises to 4912345 and "0044 20 7946" to 44207946. The header and "bad"
    // fail on their numbers.
    const std::string text = "mobile,who,town\r\n+49 (0)12 345,Ann,Bonn\r\nbad,Bob,Köln\r\n0044 20 7946,Cid,\r\n";
    const auto lines = msg::SplitCsvLines(text, ",");
    const msg::RecipientCheck check = msg::CheckRecipientLines(lines, 0, ",", true);
    EXPECT_EQ(check.accepted, (std::vector<std::size_t>{1, 3}));
    ASSERT_EQ(check.failed.size(), 2u);
    EXPECT_EQ(check.failed[0].line, 0u);
    EXPECT_EQ(check.failed[1].line, 2u);

    // Number, title unmapped, name from column 1, surname unmapped, tag "town".
    const auto rows = msg::BuildRecipientRows(lines, check.accepted, {0, -1, 1, -1, 2}, ",");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"4912345", "", "Ann", "", "Bonn"},
                                                           {"44207946", "", "Cid", "", ""}}));
}

} // namespace
