// Writes the decoding tables of code page 932 as C++ source, asking the platform once for every
// single byte and every lead/trail pair. The conversion then runs on plain table lookups.
//
// The single bytes 0x80, 0xA0 and 0xFD-0xFF are no character in code page 932, but converters
// disagree about them: glibc's iconv refuses them, Windows passes 0x80 through as U+0080 and may give
// the others private-use characters. They are set to "not a character" here, whatever the converter
// says, so they become U+FFFD like any other broken byte and every build writes the same statement.
//
// Each entry packs a character's UTF-8 bytes: the byte count in bits 24-31, the bytes themselves
// in bits 0-23, first byte lowest. 0 means "not a character"; kLeadByte marks a lead byte.
#include "Cp932TableGen.h"

#include <cstdint>
#include <cstdio>

namespace {

std::uint32_t Pack(const std::string& utf8)
{
    if (utf8.empty() || utf8.size() > 3)
        return 0;
    std::uint32_t packed = static_cast<std::uint32_t>(utf8.size()) << 24;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
    return packed;
}

bool IsUndefinedSingleByte(unsigned b)
{
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

bool IsLeadByte(unsigned b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace

int main()
{
    std::printf("// Generated at build time from the platform's code page 932. Do not edit.\n");
    std::printf("static constexpr std::uint32_t kLeadByte = 0xFFFFFFFFu;\n");
    std::printf("static constexpr std::uint32_t kSingleByte[256] = {\n");
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        std::uint32_t entry = 0;
        if (IsLeadByte(b))
            entry = 0xFFFFFFFFu;
        else if (!IsUndefinedSingleByte(b))
            entry = Pack(DecodeOneCp932Character(&byte, 1));
        std::printf("0x%08Xu,%s", static_cast<unsigned>(entry), b % 8 == 7 ? "\n" : " ");
    }
    std::printf("};\n");
    std::printf("static constexpr unsigned kTrailFirst = 0x40, kTrailCount = 0xFD - 0x40;\n");
    std::printf("static constexpr std::uint32_t kDoubleByte[60][kTrailCount] = {\n");
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(lead))
            continue;
        std::printf("{");
        for (unsigned trail = 0x40; trail < 0xFD; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            std::printf("0x%08Xu,%s", static_cast<unsigned>(Pack(DecodeOneCp932Character(pair, 2))),
                        trail % 8 == 7 ? "\n" : "");
        }
        std::printf("},\n");
    }
    std::printf("};\n");
    return 0;
}
