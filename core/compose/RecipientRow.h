#pragma once
// One recipient of the composer: an ordered list of UTF-8 texts, position 0
// the number, 1 title, 2 name, 3 surname, 4 and on the values of tag columns.
// A row may be shorter than the list has columns; a missing position reads
// as empty everywhere, and writing one pads the row up to it.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace msg {

class RecipientRow {
public:
    RecipientRow() = default;
    explicit RecipientRow(std::vector<std::string> fields) : fields_(std::move(fields)) {}
    RecipientRow(std::initializer_list<std::string> fields) : fields_(fields) {}

    std::size_t Size() const { return fields_.size(); }
    const std::vector<std::string>& Fields() const { return fields_; }

    const std::string& At(std::size_t position) const
    {
        static const std::string empty;
        return position < fields_.size() ? fields_[position] : empty;
    }
    void Set(std::size_t position, std::string text)
    {
        if (position >= fields_.size())
            fields_.resize(position + 1);
        fields_[position] = std::move(text);
    }
    void Append(std::string text) { fields_.push_back(std::move(text)); }

    bool operator==(const RecipientRow& other) const { return fields_ == other.fields_; }

private:
    std::vector<std::string> fields_;
};

using RecipientRows = std::vector<RecipientRow>;

// Positions of the four fields every contact row has.
enum RecipientField : std::size_t { kRecipientGsm = 0, kRecipientTitle, kRecipientName, kRecipientSurname, kRecipientFieldCount };

} // namespace msg
