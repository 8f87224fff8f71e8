/*
 * Tests message coding and part counting, and the queueing of composed messages into the Outbox or
 * Drafts. A parameterised table checks DetectCoding and MeasureSmsParts together. A separate test
 * covers texts holding tags. The QueueTest fixture builds a request over its own recipient rows
 * and reads back what QueueMessages wrote to the test database.
 */
#include "core/compose/QueueMessages.h"
#include "core/compose/SmsParts.h"
#include "core/text/SmsCoding.h"
#include "platform/text/Utf.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// One row of the table: the text, the coding it must be detected as, and the expected remaining
// count and part count.
struct PartsCase {
    const char* name;
    std::u16string text;
    int coding;
    int remaining;
    int parts;
};

class SmsPartsTable : public ::testing::TestWithParam<PartsCase> {};

TEST_P(SmsPartsTable, Measures)
{
    const PartsCase& c = GetParam();
    // No tag menu is given, so only the characters decide the coding.
    const int coding = msg::DetectCoding(nullptr, c.text);
    ASSERT_EQ(coding, c.coding);
    const msg::SmsParts parts = msg::MeasureSmsParts(c.text, coding);
    EXPECT_EQ(parts.remaining, c.remaining);
    EXPECT_EQ(parts.parts, c.parts);
}

// The sizes trace as follows. 161 letters need two parts of 153, and 306 - 161 = 145 remain. 307
// letters need three, and 459 - 307 = 152 remain. 80 euro signs fill 160, so each counts as two.
// 71 Cyrillic letters take two parts of 67, and 134 - 71 = 63 remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, SmsPartsTable,
    ::testing::Values(PartsCase{"empty", u"", 1, 160, 1}, PartsCase{"full", std::u16string(160, u'a'), 1, 0, 1},
                      PartsCase{"oneOver", std::u16string(161, u'a'), 1, 145, 2},
                      PartsCase{"threeParts", std::u16string(307, u'a'), 1, 152, 3},
                      PartsCase{"euros", std::u16string(80, u'€'), 1, 0, 1},
                      PartsCase{"cyrillic", std::u16string(70, u'Ж'), 2, 0, 1},
                      PartsCase{"cyrillicOver", std::u16string(71, u'Ж'), 2, 63, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmsPartsTable, TagsLeavePartsUnknown)
{
    const msg::CTagTextList menu({u"«Name»"});
    // A known tag in the text gives kCodingTags, because the final length depends on each
    // recipient.
    EXPECT_EQ(msg::DetectCoding(&menu, u"Hi «Name»"), msg::kCodingTags);
    EXPECT_EQ(msg::MeasureSmsParts(u"Hi «Name»", msg::kCodingTags).coding, msg::kCodingTags);
    // "«" and a word without a tag are measured as any text.
    EXPECT_EQ(msg::DetectCoding(&menu, u"« Copy"), msg::kCodingUtf16);
}

class QueueTest : public ::testing::Test {
protected:
    TestDatabase t;
    msg::RecipientRows rows;

    // Rows are passed by pointer to the fixture's member, so each test fills rows before queueing.
    // The default target is the Outbox.
    msg::QueueRequest Request(const std::string& message, bool outbox = true)
    {
        msg::QueueRequest request;
        request.toOutbox = outbox;
        request.sender = "Shop";
        request.message = message;
        request.batch = "b1";
        request.rows = &rows;
        return request;
    }
};

TEST_F(QueueTest, TagsAreFilledPerRecipientWithTheirOwnCodingAndSize)
{
    // The third row has only four columns, so its Town tag reads as empty.
    rows = {{"4911", "Mr", "Ann", "Lee", "Köln"}, {"4922", "", "", "Lee", "Москва"}, {"4933", "", "", ""}};
    msg::QueueRequest request = Request("Hi «Name», from «Town»");
    // Each tag is paired with a recipient column: 2 is the name and 4 is the town.
    request.tags = {{2, "«Name»"}, {4, "«Town»"}};
    const msg::QueueResult result = msg::QueueMessages(t.handle(), request);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.written, 3u);
    // Coding and size are worked out after filling. The Cyrillic row's size, 32, is twice its 16
    // characters, and the others equal their length. CONTACT joins the non-empty name parts.
    EXPECT_EQ(t.Rows("SELECT `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, ISNEW FROM tblOutbox ORDER BY PKID"),
              (Rows{{"Shop", "4911", "Ann Lee", "Hi Ann, from Köln", "17", "1", "b1", "1"},
                    {"Shop", "4922", "Lee", "Hi , from Москва", "32", "2", "b1", "1"},
                    {"Shop", "4933", "", "Hi , from ", "10", "1", "b1", "1"}}));
}

TEST_F(QueueTest, AValueHoldingATagTextStaysAsItIs)
{
    // The name column holds the text of another tag.
    rows = {{"4911", "", "«Surname»", "Lee"}};
    msg::QueueRequest request = Request("Dear «Name» «Surname»");
    request.tags = {{2, "«Name»"}, {3, "«Surname»"}};
    ASSERT_TRUE(msg::QueueMessages(t.handle(), request).ok());
    // A filled-in value is not scanned again for tags, so «Surname» stays as written.
    EXPECT_EQ(t.Value("SELECT MESSAGE FROM tblOutbox"), "Dear «Surname» Lee");
}

TEST_F(QueueTest, AnEditedDraftIsReplacedByItsNewRows)
{
    t.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE) VALUES(7, 'Shop', '4900', 'old')");
    rows = {{"4911"}, {"4922"}};
    msg::QueueRequest request = Request("plain", false);
    // Writing to Drafts with a draft id replaces that draft with one row per recipient.
    request.draftId = 7;
    ASSERT_TRUE(msg::QueueMessages(t.handle(), request).ok());
    EXPECT_EQ(t.Rows("SELECT `TO`, MESSAGE, SIZE, CODING FROM tblDraft ORDER BY PKID"),
              (Rows{{"4911", "plain", "5", "1"}, {"4922", "plain", "5", "1"}}));
}

TEST_F(QueueTest, ARefusedRowWritesNothingAndKeepsTheDraft)
{
    // The trigger aborts the insert for the second recipient only.
    t.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE) VALUES(7, 'Shop', '4900', 'old');"
           "CREATE TRIGGER refuse BEFORE INSERT ON tblOutbox WHEN NEW.`TO` = '4922'"
           " BEGIN SELECT RAISE(ABORT, 'no such number'); END");
    rows = {{"4911"}, {"4922"}, {"4933"}};
    msg::QueueRequest request = Request("x");
    request.draftId = 7;
    const msg::QueueResult result = msg::QueueMessages(t.handle(), request);
    EXPECT_EQ(result.failure, msg::QueueFailure::Write);
    EXPECT_NE(result.error.find("no such number"), std::string::npos);
    // The first recipient's row is gone too, so the rows are written all or nothing.
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblOutbox"), "0");
    // The draft being edited is kept when queueing fails.
    EXPECT_EQ(t.Value("SELECT MESSAGE FROM tblDraft WHERE PKID = 7"), "old");
}

TEST_F(QueueTest, ProgressEveryThousandRows)
{
    rows.assign(2500, msg::RecipientRow{"4911"});
    std::vector<std::size_t> seen;
    msg::QueueRequest request = Request("x");
    request.progress = [&](std::size_t row, std::size_t count) {
        EXPECT_EQ(count, 2500u);
        seen.push_back(row);
    };
    ASSERT_TRUE(msg::QueueMessages(t.handle(), request).ok());
    // Progress is reported before rows 0, 1000 and 2000, always with the total count.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1000, 2000}));
}

} // namespace
