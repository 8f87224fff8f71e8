#pragma once
// What the coding rules need of the composer's tag menu: its items by
// position, which of them are personalisation tags, and their texts. The
// composer's window implements it over its menu; code without windows uses
// the plain list below.

#include <string>
#include <utility>
#include <vector>

namespace msg {

class ITagMenu {
public:
    virtual ~ITagMenu() = default;
    virtual int ItemCount() const = 0;
    // True for the tag items (texts such as "«Name»"), false for every other item.
    virtual bool IsTagItem(int position) const = 0;
    virtual std::u16string ItemText(int position) const = 0;
};

// A menu made only of tag items, in the given order.
class CTagTextList : public ITagMenu {
public:
    CTagTextList() = default;
    explicit CTagTextList(std::vector<std::u16string> texts) : texts_(std::move(texts)) {}

    int ItemCount() const override { return static_cast<int>(texts_.size()); }
    bool IsTagItem(int position) const override { return position >= 0 && position < ItemCount(); }
    std::u16string ItemText(int position) const override
    {
        return IsTagItem(position) ? texts_[static_cast<std::size_t>(position)] : std::u16string();
    }

private:
    std::vector<std::u16string> texts_;
};

} // namespace msg
