#include "Cp932.h"

#include <cstdint>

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

std::uint32_t LookUpPair(unsigned lead, unsigned trail)
{
    if (trail < kTrailFirst || trail >= kTrailFirst + kTrailCount)
        return 0;
    const unsigned leadIndex = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return kDoubleByte[leadIndex][trail - kTrailFirst];
}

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
        std::uint32_t packed = kSingleByte[*p];
        std::size_t consumed = 1;
        if (packed == kLeadByte) {
            packed = p + 1 != end ? LookUpPair(p[0], p[1]) : 0;
            if (packed != 0)
                consumed = 2;
            else if (p + 1 != end && p[1] >= 0x80 && p[1] < kTrailFirst + kTrailCount)
                consumed = 2; // a pair of the right shape with no character: one replacement for both
        }
        if (packed == 0) {
            packed = kReplacement;
            ++replaced;
        }
        w[0] = static_cast<char>(packed);
        w[1] = static_cast<char>(packed >> 8);
        w[2] = static_cast<char>(packed >> 16);
        w += packed >> 24;
        p += consumed;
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
