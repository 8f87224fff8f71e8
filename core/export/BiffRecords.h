/*
 * Appends integers and UTF-16 text to a byte string low byte first, as BIFF8 records and the
 * compound document store them, and puts a record's data behind a four-byte header of type and
 * length.
 */
#pragma once
// Little-endian byte building for the BIFF8 records and the compound document.

#include <cstdint>
#include <string>
#include <string_view>

namespace msg::biff {

inline void Put8(std::string& out, std::uint8_t v)
{
    out.push_back(static_cast<char>(v));
}

// Put16(out, 0x0809) appends 0x09 and then 0x08.
inline void Put16(std::string& out, std::uint16_t v)
{
    Put8(out, static_cast<std::uint8_t>(v & 0xFF));
    Put8(out, static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Overwrites four bytes already in out, low byte first, so that a value known only later can fill
// a placeholder; at + 4 must not pass out.size().
inline void Set32(std::string& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Grows out once by two bytes per code unit, then writes each unit with its low byte first.
inline void PutUtf16(std::string& out, std::u16string_view text)
{
    std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    for (const char16_t c : text) {
        out[at++] = static_cast<char>(c & 0xFF);
        out[at++] = static_cast<char>(c >> 8);
    }
}

// The most data bytes one record carries; longer data continues in CONTINUE.
constexpr std::size_t kMaxRecordData = 8224;

enum RecordType : std::uint16_t {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    DATEMODE = 0x0022,
    FONT = 0x0031,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    EXTSST = 0x00FF,
    CONTINUE = 0x003C,
    DIMENSIONS = 0x0200,
    WINDOW2 = 0x023E,
    LABELSST = 0x00FD,
    BLANK = 0x0201,
};

inline void PutRecord(std::string& out, std::uint16_t type, const std::string& data)
{
    Put16(out, type);
    Put16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
}

} // namespace msg::biff
