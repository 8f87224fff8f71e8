// The HTTP reply reader: a reply fed whole or in random pieces reads the same.

#include "core/http/ReplyReader.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

struct Reading {
    bool complete, malformed, tooLarge, atClose;
    int status;
    std::string text;
};

// Feeds the reply in the given cut sizes and then whatever is left. A cut past the end is clipped
// to the bytes remaining, so extra cuts feed empty pieces.
Reading Read(const std::string& raw, std::size_t limit, const std::vector<std::size_t>& cuts)
{
    msg::CReplyReader reader(limit);
    std::size_t pos = 0;
    for (std::size_t cut : cuts) {
        const std::size_t n = std::min(cut, raw.size() - pos);
        reader.Append(raw.data() + pos, n);
        pos += n;
    }
    reader.Append(raw.data() + pos, raw.size() - pos);
    // Whatever the split, the reader never keeps more bytes than its limit.
    FUZZ_CHECK(reader.Raw().size() <= limit);
    return {reader.Complete(), reader.Malformed(), reader.TooLarge(), reader.CompleteAtClose(), reader.Status(),
            reader.Text()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInput in(data, size);
    // A small limit now and then, so that the cap is reached too.
    const uint8_t limitChoice = in.Byte();
    // Example: byte 0 gives 64 bytes and byte 31 gives 560; 32 and above use the default cap.
    const std::size_t limit = limitChoice < 32 ? 64 + limitChoice * 16u : msg::kDefaultMaxReplyBytes;
    std::vector<std::size_t> cuts;
    for (int n = in.Byte() % 16; n > 0; --n)
        cuts.push_back(in.Byte() % 64);
    const std::string raw = in.Rest();

    const Reading whole = Read(raw, limit, {});
    const Reading pieces = Read(raw, limit, cuts);
    FUZZ_CHECK(whole.tooLarge == pieces.tooLarge);
    FUZZ_CHECK(whole.complete == pieces.complete);
    FUZZ_CHECK(whole.status == pieces.status);
    // Once the cap is hit on an incomplete reply, only the cap, completeness and status have to
    // agree between the two readings.
    if (!whole.tooLarge || whole.complete) {
        FUZZ_CHECK(whole.malformed == pieces.malformed);
        FUZZ_CHECK(whole.atClose == pieces.atClose);
        FUZZ_CHECK(whole.text == pieces.text);
    }
    // A complete reply is never also marked too large or malformed.
    if (whole.complete)
        FUZZ_CHECK(!whole.tooLarge && !whole.malformed);
    return 0;
}
