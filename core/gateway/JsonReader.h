#pragma once
// A reader of one JSON text held in memory, in a single pass and without
// building a tree: the caller walks the document, reading the values it wants
// and skipping the rest, so the time and memory grow with the text alone.
//
// Strings are decoded to UTF-8 (escapes, surrogate pairs); numbers keep the
// text they were written with; true, false and null read as those words.
// Every value is checked against the JSON grammar, skipped ones too, and a
// text nested deeper than the bound is refused before the reader goes deeper.

#include <string>
#include <string_view>

namespace msg {

class CJsonReader {
public:
    enum class Kind { Object, Array, Scalar };

    CJsonReader(std::string_view text, int maxDepth);

    // What the value that starts here is (anything but an object or an array
    // counts as a scalar; reading it tells whether it is one).
    Kind Next();

    // Reads the object that starts here, calling `member(key)` for each
    // member; `member` reads or skips that member's value and returns false
    // to stop the walk.
    template <class MemberFn>
    bool ReadObject(MemberFn&& member);
    // Reads the array that starts here, calling `element()` for each element.
    template <class ElementFn>
    bool ReadArray(ElementFn&& element);

    // Reads the value that starts here as text; an object or an array is
    // read through and gives the empty text.
    bool ReadText(std::string& text);
    bool Skip();
    // True when nothing but white space follows; false with an error if not.
    bool AtEnd();

    // Why the reading failed, with the byte where it did; empty while it has not.
    const std::string& Error() const { return error_; }

private:
    bool Enter(char open);
    void Leave() { --depth_; }
    bool Consume(char c);
    bool Expect(char c, const char* what);
    void SkipSpace();
    bool ReadString(std::string* out);
    bool ReadEscape(std::string* out);
    bool ReadHexQuad(unsigned& value);
    bool ReadCodeSequence(std::string* out);
    bool ReadNumber(std::string* out);
    bool ReadWord(std::string_view word, std::string* out);
    bool ReadScalar(std::string* out);
    bool Fail(const char* what);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    int maxDepth_;
    std::string error_;
};

template <class MemberFn>
bool CJsonReader::ReadObject(MemberFn&& member)
{
    if (!Enter('{'))
        return false;
    if (!Consume('}')) {
        std::string key;
        do {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                return Fail("expected a key string");
            key.clear();
            if (!ReadString(&key) || !Expect(':', "expected ':'") || !member(key))
                return false;
        } while (Consume(','));
        if (!Expect('}', "expected '}' or ','"))
            return false;
    }
    Leave();
    return true;
}

template <class ElementFn>
bool CJsonReader::ReadArray(ElementFn&& element)
{
    if (!Enter('['))
        return false;
    if (!Consume(']')) {
        do {
            if (!element())
                return false;
        } while (Consume(','));
        if (!Expect(']', "expected ']' or ','"))
            return false;
    }
    Leave();
    return true;
}

} // namespace msg
