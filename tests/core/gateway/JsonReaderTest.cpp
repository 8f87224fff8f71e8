// The JSON reader's own bound on nesting: it refuses to go deeper before it
// does, whatever a caller checked in front.

#include "core/gateway/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text for the reader, whether Skip followed by AtEnd should succeed, and the exact error
// expected.
struct DepthCase {
    const char* text;
    bool read;
    const char* error;
};

// Every reader here is built with a bound of 2, so two levels of nesting pass and a third opener
// is refused at its zero-based byte offset. In the object case, the third '{' sits at byte 10.
// Brackets inside a string, as in "[[[", do not count.
const DepthCase kDepthCases[] = {
    {"[[1]]", true, ""},
    {"{\"a\":[\"[[[\"]}", true, ""},
    {"[[[1]]]", false, "nested too deeply at byte 2"},
    {"{\"a\":{\"b\":{}}}", false, "nested too deeply at byte 10"},
    {"[{\"a\":[]}]", false, "nested too deeply at byte 6"},
};

} // namespace

TEST(JsonReader, RefusesNestingPastItsBound)
{
    for (const auto& c : kDepthCases) {
        msg::CJsonReader reader(c.text, 2);
        // Skip alone could succeed on a prefix, so AtEnd is also required for a case to count as
        // read.
        EXPECT_EQ(reader.Skip() && reader.AtEnd(), c.read) << c.text;
        EXPECT_EQ(reader.Error(), c.error) << c.text;
    }
}

TEST(JsonReader, AValueReadAsTextLeavesTheReaderAfterIt)
{
    // The bound here is 8, well above this text's three levels, so only the text conversions are
    // under test.
    msg::CJsonReader reader(R"([{"a":[1,2]}, "x\u0041", -1.5e3, null])", 8);
    std::string texts;
    // ReadArray calls the callback once per element and stops on false. Each element must leave
    // the reader just after itself, or the next element would misread: the object reads as "", the
    // escape gives "xA", the number keeps "-1.5e3" and null reads as "null".
    ASSERT_TRUE(reader.ReadArray([&] {
        std::string text;
        const bool read = reader.ReadText(text);
        texts += "<" + text + ">";
        return read;
    }));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(texts, "<><xA><-1.5e3><null>");
}
