#include "Cp932.h"

#include <cstdint>

namespace {
#include "cp932_table.inc"

constexpr std::uint32_t kReplacement = (3u << 24) | 0xBDBFEFu; // U+FFFD as EF BF BD

std::uint32_t LookUpPair(unsigned lead, unsigned trail)
{
    if (trail < kTrailFirst || trail >= kTrailFirst + kTrailCount)
        return 0;
    const unsigned leadIndex = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return kDoubleByte[leadIndex][trail - kTrailFirst];
}

void Append(std::uint32_t packed, std::string& out)
{
    const char bytes[3] = {static_cast<char>(packed), static_cast<char>(packed >> 8), static_cast<char>(packed >> 16)};
    out.append(bytes, packed >> 24);
}

} // namespace

std::size_t ToUtf8(std::string_view text, std::string& out)
{
    std::size_t replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Runs of ASCII are by far the most common content; copy them in one go.
        const auto* run = p;
        while (p < end && *p < 0x80 && kSingleByte[*p] == ((1u << 24) | *p))
            ++p;
        if (p != run)
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;

        std::uint32_t packed = kSingleByte[*p];
        std::size_t consumed = 1;
        if (packed == kLeadByte) {
            packed = p + 1 < end ? LookUpPair(p[0], p[1]) : 0;
            if (packed != 0)
                consumed = 2;
            else if (p + 1 < end && p[1] >= 0x80 && p[1] < kTrailFirst + kTrailCount)
                consumed = 2; // a pair of the right shape with no character: one replacement for both
        }
        if (packed == 0) {
            packed = kReplacement;
            ++replaced;
        }
        Append(packed, out);
        p += consumed;
    }
    return replaced;
}

std::string ToUtf8(std::string_view text)
{
    std::string out;
    ToUtf8(text, out);
    return out;
}
