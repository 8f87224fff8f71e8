/*
 * Packs one stream into a version 3 compound document with 512-byte sectors. The file holds the
 * header, the stream's own sectors, one directory sector, and then the FAT and DIFAT sectors that
 * chain them. Plan fixes each part's sector count, and Header, Fat and Difat each write their part
 * from that same Layout, so the sector numbers they use agree. The stream is padded to at least
 * the mini-stream cutoff, so it lives in regular sectors and needs no mini FAT.
 */
#include "core/export/XlsWorkbook.h"

#include "core/export/BiffRecords.h"

#include <algorithm>

namespace msg {

using namespace biff;

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kEntriesPerSector = kSector / 4;
constexpr std::size_t kHeaderDifat = 109;
constexpr std::size_t kDifatPerSector = kEntriesPerSector - 1;   // the last entry chains
constexpr std::size_t kMiniStreamCutoff = 4096;

constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

// Sector numbers count from the first sector after the header: the stream from 0, the directory
// sector right after it, then the FAT sectors, and last the DIFAT sectors.
struct Layout {
    std::size_t streamSectors = 0;
    std::size_t fatSectors = 0;
    std::size_t difatSectors = 0;
    std::size_t directorySector() const { return streamSectors; }
    std::size_t firstFat() const { return streamSectors + 1; }
    std::size_t firstDifat() const { return firstFat() + fatSectors; }
    std::size_t total() const { return firstDifat() + difatSectors; }
};

// Grows the FAT until it covers every sector, its own and the DIFAT's included, since each added
// FAT sector can call for more. For 4096 bytes there are 8 stream sectors, the first pass needs
// (8+1+0+0+127)/128 = 1 FAT sector, and the second pass still needs 1, so Plan returns a 10-sector
// layout.
Layout Plan(std::size_t streamBytes)
{
    Layout l;
    l.streamSectors = (streamBytes + kSector - 1) / kSector;
    for (;;) {
        const std::size_t difat =
            l.fatSectors > kHeaderDifat ? (l.fatSectors - kHeaderDifat + kDifatPerSector - 1) / kDifatPerSector : 0;
        const std::size_t needed = (l.streamSectors + 1 + l.fatSectors + difat + kEntriesPerSector - 1) / kEntriesPerSector;
        if (needed <= l.fatSectors && difat == l.difatSectors)
            return l;
        l.fatSectors = std::max(needed, l.fatSectors);
        l.difatSectors = difat;
    }
}

// Writes one 128-byte directory entry, and four of them fill the directory sector. The name is
// padded to 64 bytes, and its length field counts the UTF-16 terminator in bytes; an empty name
// gives an unused entry.
void PutEntry(std::string& out, const std::u16string& name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size)
{
    std::string entry;
    PutUtf16(entry, name);
    entry.resize(64, '\0');
    Put16(entry, name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
    Put8(entry, type);
    Put8(entry, name.empty() ? 0 : 1);         // black in the red-black tree
    Put32(entry, kNoStream);                   // left sibling
    Put32(entry, kNoStream);                   // right sibling
    Put32(entry, child);
    entry.append(16, '\0');                    // class id
    Put32(entry, 0);                           // state bits
    entry.append(16, '\0');                    // creation and modification times
    Put32(entry, start);
    Put32(entry, size);
    Put32(entry, 0);
    out += entry;
}

std::string Header(const Layout& l)
{
    // The header comes to exactly 512 bytes, so the stream's sector 0 follows right after it.
    std::string h = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    h.append(16, '\0');
    Put16(h, 0x003E);                          // minor version
    Put16(h, 0x0003);                          // major version 3: 512-byte sectors
    Put16(h, 0xFFFE);                          // little endian
    Put16(h, 9);                               // sector size 2^9
    Put16(h, 6);                               // mini sector size 2^6
    h.append(6, '\0');
    Put32(h, 0);                               // directory sectors (always 0 in version 3)
    Put32(h, static_cast<std::uint32_t>(l.fatSectors));
    Put32(h, static_cast<std::uint32_t>(l.directorySector()));
    Put32(h, 0);                               // transactions
    Put32(h, static_cast<std::uint32_t>(kMiniStreamCutoff));
    Put32(h, kEndOfChain);                     // no mini FAT
    Put32(h, 0);
    Put32(h, l.difatSectors ? static_cast<std::uint32_t>(l.firstDifat()) : kEndOfChain);
    Put32(h, static_cast<std::uint32_t>(l.difatSectors));
    // The header lists the first 109 FAT sectors itself; any more go to the DIFAT sectors.
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
        Put32(h, i < l.fatSectors ? static_cast<std::uint32_t>(l.firstFat() + i) : kFreeSect);
    return h;
}

std::string Fat(const Layout& l)
{
    std::string fat;
    // Stream sectors chain to the next one and the last ends the chain, and the directory is a
    // one-sector chain. FAT and DIFAT sectors get their markers, and the rest of the FAT's
    // capacity is free.
    for (std::size_t s = 0; s < l.fatSectors * kEntriesPerSector; ++s) {
        std::uint32_t v = kFreeSect;
        if (s + 1 < l.streamSectors)
            v = static_cast<std::uint32_t>(s + 1);
        else if (s + 1 == l.streamSectors || s == l.directorySector())
            v = kEndOfChain;
        else if (s >= l.firstFat() && s < l.firstDifat())
            v = kFatSect;
        else if (s >= l.firstDifat() && s < l.total())
            v = kDifSect;
        Put32(fat, v);
    }
    return fat;
}

std::string Difat(const Layout& l)
{
    std::string difat;
    // Each DIFAT sector lists the next 127 FAT sectors after the header's 109, then the number of
    // the next DIFAT sector or the end of the chain.
    std::size_t next = kHeaderDifat;
    for (std::size_t d = 0; d < l.difatSectors; ++d) {
        for (std::size_t i = 0; i < kDifatPerSector; ++i, ++next)
            Put32(difat, next < l.fatSectors ? static_cast<std::uint32_t>(l.firstFat() + next) : kFreeSect);
        Put32(difat, d + 1 < l.difatSectors ? static_cast<std::uint32_t>(l.firstDifat() + d + 1) : kEndOfChain);
    }
    return difat;
}

} // namespace

void WriteCompoundDocument(const std::u16string& streamName, std::string_view stream,
                           const std::function<void(std::string_view)>& write)
{
    // The directory records the padded size, so a short stream reads back with trailing zero
    // bytes.
    const std::size_t streamSize = std::max(stream.size(), kMiniStreamCutoff);
    const Layout l = Plan(streamSize);
    write(Header(l));
    write(stream);
    write(std::string(l.streamSectors * kSector - stream.size(), '\0'));
    std::string rest;
    // The root's child is entry 1, the stream; the root has no start sector and size 0 because
    // there is no mini stream.
    PutEntry(rest, u"Root Entry", 5, 1, kEndOfChain, 0);
    PutEntry(rest, streamName, 2, kNoStream, 0, static_cast<std::uint32_t>(streamSize));
    PutEntry(rest, u"", 0, kNoStream, 0, 0);
    PutEntry(rest, u"", 0, kNoStream, 0, 0);
    rest += Fat(l);
    rest += Difat(l);
    write(rest);
}

std::string CompoundDocument(const std::u16string& streamName, std::string_view stream)
{
    std::string out;
    WriteCompoundDocument(streamName, stream, [&out](std::string_view piece) { out += piece; });
    return out;
}

} // namespace msg
