/*
 * Counts a text's length in its coding's unit and splits it into parts; a text with tags keeps the
 * default counts.
 */
#include "core/compose/SmsParts.h"

#include "core/text/SmsCoding.h"

namespace msg {
namespace {

constexpr int kGsm7PartSeptets = 153;
constexpr int kUtf16PartUnits = 67;

} // namespace

SmsParts MeasureSmsParts(std::u16string_view text, int coding)
{
    SmsParts result;
    result.coding = coding;
    if (coding == kCodingTags)
        return result;
    const bool gsm = coding == kCodingGsm7;
    result.length = gsm ? Gsm7Length(text) : static_cast<int>(text.size());
    const int single = SinglePartLimit(gsm ? kCodingGsm7 : kCodingUtf16);
    // A GSM text of 200 septets passes the single-part limit, so capacity is 153: parts
    // (200+152)/153 = 2, remaining 306 − 200 = 106.
    const int capacity = result.length > single ? (gsm ? kGsm7PartSeptets : kUtf16PartUnits) : single;
    result.parts = result.length == 0 ? 1 : (result.length + capacity - 1) / capacity;
    result.remaining = result.parts * capacity - result.length;
    return result;
}

} // namespace msg
