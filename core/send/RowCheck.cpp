/*
 * Registers a four-argument deterministic SQL function that hashes its arguments with 64-bit
 * FNV-1a, and builds the SQL text that calls it on an Outbox row's sender, recipient, text and
 * creation time. Each argument feeds its SQLite type first, then its value; text and blobs feed
 * their byte length before their bytes. The result is cut to 63 bits, and 0 becomes 1.
 */
#include "core/send/RowCheck.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace msg {
namespace {

constexpr const char* kFunction = "qx_row_check";

// 64-bit FNV-1a: the check tells rows apart, it guards against no one.
class CFnv {
public:
    void Add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            // The 64-bit FNV prime; the start value below is the matching offset basis.
            hash_ *= 0x100000001b3ULL;
        }
    }
    template <typename T>
    void AddValue(T value)
    {
        Add(&value, sizeof value);
    }
    std::uint64_t Hash() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

void AddSqlValue(CFnv& fnv, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    // The type goes in first, so the integer 1 and the text "1" give different numbers.
    fnv.AddValue(static_cast<std::uint8_t>(type));
    switch (type) {
    // The value's bytes as they lie in memory, so the number follows the machine's byte order.
    case SQLITE_INTEGER: fnv.AddValue(static_cast<std::int64_t>(sqlite3_value_int64(value))); break;
    case SQLITE_FLOAT: fnv.AddValue(sqlite3_value_double(value)); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The length first: "ab","c" and "a","bc" differ.
        const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                                : sqlite3_value_blob(value);
        const auto size = static_cast<std::uint64_t>(sqlite3_value_bytes(value));
        fnv.AddValue(size);
        // A zero-length value may give a null pointer; its length 0 is already in the hash.
        if (bytes)
            fnv.Add(bytes, size);
        break;
    }
    default: break;
    }
}

void RowCheckFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    CFnv fnv;
    for (int i = 0; i < argc; ++i)
        AddSqlValue(fnv, argv[i]);
    // Positive, so that it survives the JSON a filing binds; never 0.
    auto check = static_cast<std::int64_t>(fnv.Hash() & 0x7fffffffffffffffULL);
    sqlite3_result_int64(context, check == 0 ? 1 : check);
}

} // namespace

bool RegisterRowCheck(sqlite3* db)
{
    // Four arguments, the four columns RowCheckOf names; any other count does not match this
    // function.
    return sqlite3_create_function_v2(db, kFunction, 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &RowCheckFunction, nullptr, nullptr, nullptr)
           == SQLITE_OK;
}

std::string RowCheckOf(const std::string& alias)
{
    // With alias "o" each column reads o.`FROM` and so on; with an empty alias the bare column
    // names.
    const std::string a = alias.empty() ? "" : alias + ".";
    return std::string(kFunction) + "(" + a + "`FROM`, " + a + "`TO`, " + a + "`MESSAGE`, " + a + "`CREATEDTIME`)";
}

} // namespace msg
