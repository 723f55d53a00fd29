#include "Cp932.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace {
#include "cp932_table.inc"

constexpr std::uint32_t kReplacement = (3u << 24) | 0xBDBFEFu; // U+FFFD as EF BF BD

// Whether the platform maps every byte below 0x80 to itself, so runs of them can be copied as is.
constexpr bool kAsciiMapsToItself = [] {
    for (std::uint32_t b = 0; b < 0x80; ++b) {
        if (kSingleByte[b] != ((1u << 24) | b))
            return false;
    }
    return true;
}();

// The pairs again, one full row of 256 per lead byte, so a lookup needs no range checks.
constexpr unsigned kLeadCount = std::size(kDoubleByte);
constexpr auto kLeadRow = [] {
    std::array<std::uint8_t, 256> row{}; // 0: not a lead byte, else the row's index plus one
    unsigned next = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (kSingleByte[b] == kLeadByte)
            row[b] = static_cast<std::uint8_t>(++next);
    }
    return row;
}();
constexpr auto kPairs = [] {
    std::array<std::array<std::uint32_t, 256>, kLeadCount> pairs{};
    for (unsigned lead = 0; lead < kLeadCount; ++lead) {
        for (unsigned trail = 0; trail < kTrailCount; ++trail)
            pairs[lead][kTrailFirst + trail] = kDoubleByte[lead][trail];
    }
    return pairs;
}();

} // namespace

std::size_t ToUtf8(std::string_view text, std::string& out)
{
    // No character takes more than three UTF-8 bytes per input byte; write straight into that room
    // and trim it afterwards.
    const std::size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* w = out.data() + start;

    std::size_t replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        if (kAsciiMapsToItself && *p < 0x80) {
            *w++ = static_cast<char>(*p++);
            continue;
        }
        const unsigned row = kLeadRow[*p];
        std::uint32_t packed = 0;
        if (row != 0 && p + 1 != end && (packed = kPairs[row - 1][p[1]]) != 0) {
            p += 2;
        } else if (row != 0) {
            // A lead byte without a character: a second byte of the right shape goes with it into
            // one replacement, an ASCII one stands on its own.
            p += p + 1 != end && p[1] >= 0x80 && p[1] < kTrailFirst + kTrailCount ? 2 : 1;
        } else {
            packed = kSingleByte[*p++];
        }
        if (packed == 0) {
            packed = kReplacement;
            ++replaced;
        }
        w[0] = static_cast<char>(packed);
        w[1] = static_cast<char>(packed >> 8);
        w[2] = static_cast<char>(packed >> 16);
        w += packed >> 24;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return replaced;
}

std::string ToUtf8(std::string_view text)
{
    std::string out;
    ToUtf8(text, out);
    return out;
}
