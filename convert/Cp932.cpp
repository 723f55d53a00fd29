#include "Cp932.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {
#include "cp932_table.inc"

// A character as the tables below hold it: its UTF-8 bytes in bits 0-23, first byte lowest, and
// their count in bits 24-31.
constexpr std::uint32_t kReplacement = (3u << 24) | 0xBDBFEFu; // U+FFFD as EF BF BD

// The single bytes; 0 for a byte that is no character and for a lead byte.
constexpr auto kSingle = [] {
    std::array<std::uint32_t, 256> single{};
    for (unsigned b = 0; b < 256; ++b)
        single[b] = kSingleByte[b] == kLeadByte ? 0 : kSingleByte[b];
    return single;
}();

// The pairs, one full row of 256 second bytes per lead byte, so that a lookup needs no range check.
// The first row is left unused, so that a row's start of 0 can say "not a lead byte".
constexpr unsigned kLeadCount = std::size(kDoubleByte);
constexpr auto kRowStart = [] {
    std::array<std::uint16_t, 256> start{};
    unsigned next = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (kSingleByte[b] == kLeadByte)
            start[b] = static_cast<std::uint16_t>(++next * 256);
    }
    return start;
}();
constexpr auto kPairs = [] {
    std::array<std::uint32_t, (kLeadCount + 1) * 256> pairs{};
    for (unsigned lead = 0; lead < kLeadCount; ++lead) {
        for (unsigned trail = 0; trail < kTrailCount; ++trail)
            pairs[(lead + 1) * 256 + kTrailFirst + trail] = kDoubleByte[lead][trail];
    }
    return pairs;
}();

// Stores a packed character at `out`, four bytes at once where the machine's order allows it, and
// returns the end of its `length` bytes.
char* Store(char* out, std::uint32_t packed, std::uint32_t length)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &packed, 4);
    } else {
        out[0] = static_cast<char>(packed);
        out[1] = static_cast<char>(packed >> 8);
        out[2] = static_cast<char>(packed >> 16);
    }
    return out + length;
}

// The character at `p` that is no pair, with `p` moved past it: a single byte, or a lead byte
// without a character, which takes a second byte of the right shape (when `p` is not the last byte)
// with it into one replacement while an ASCII one stands on its own.
char* PutSingle(char* out, const unsigned char*& p, bool last, Utf8Written& written)
{
    std::uint32_t packed = kSingle[*p];
    if (kRowStart[*p] != 0 && !last && p[1] >= 0x80 && p[1] < kTrailFirst + kTrailCount)
        ++p;
    ++p;
    if (packed == 0) {
        packed = kReplacement;
        ++written.replaced;
    }
    return Store(out, packed, packed >> 24);
}

} // namespace

Utf8Written WriteUtf8(std::string_view text, char* out)
{
    Utf8Written written;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const bool last = p + 1 == end;
        if (const unsigned row = kRowStart[p[0]]; row != 0 && !last) {
            if (const std::uint32_t pair = kPairs[row + p[1]]; pair != 0) {
                out = Store(out, pair, pair >> 24);
                p += 2;
                continue;
            }
        }
        out = PutSingle(out, p, last, written);
    }
    written.end = out;
    return written;
}

Utf8Written WriteUtf8Field(const char* text, char* out)
{
    Utf8Written written;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        // The byte after a lead byte is always there: the field's end comes later.
        if (const unsigned row = kRowStart[p[0]]; row != 0) {
            if (const std::uint32_t pair = kPairs[row + p[1]]; pair != 0) {
                out = Store(out, pair, pair >> 24);
                p += 2;
                continue;
            }
        }
        if (p[0] < 0x20 || p[0] == '"')
            break;
        out = PutSingle(out, p, false, written);
    }
    written.end = out;
    written.stop = reinterpret_cast<const char*>(p);
    return written;
}

std::size_t ToUtf8(std::string_view text, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + Utf8Capacity(text.size()));
    const Utf8Written written = WriteUtf8(text, out.data() + start);
    out.resize(static_cast<std::size_t>(written.end - out.data()));
    return written.replaced;
}

std::string ToUtf8(std::string_view text)
{
    std::string out;
    ToUtf8(text, out);
    return out;
}
