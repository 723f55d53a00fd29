// The description's conversion from code page 932 to UTF-8.
#include <gtest/gtest.h>

#include "Cp932.h"
#include "platform/Cp932TableGen.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// The bytes code page 932 leaves undefined, on which converters disagree.
bool IsUndefinedSingleByte(int b)
{
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

// The table built in agrees with the converter of the system the tests run on, in both directions:
// glibc's iconv on Linux, Windows' own conversion on Windows. So a build made on either system, or
// cross-built for the other, gives the same characters. The undefined single bytes are the one
// exception: they are always broken bytes.
TEST(Cp932Test, EveryCharacterMatchesThisSystemsConverter)
{
    int checked = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const unsigned char single[1] = {static_cast<unsigned char>(lead)};
        const std::string singleText(1, static_cast<char>(lead));
        if (IsUndefinedSingleByte(lead)) {
            std::string out;
            EXPECT_EQ(ToUtf8(singleText, out), 1u) << std::hex << lead;
            EXPECT_EQ(out, kReplacement) << std::hex << lead;
            continue;
        }
        const std::string expected = DecodeOneCp932Character(single, 1);
        if (!expected.empty()) {
            EXPECT_EQ(ToUtf8(singleText), expected) << std::hex << lead;
            ++checked;
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const std::string pairText{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string expectedPair = DecodeOneCp932Character(pair, 2);
            std::string out;
            const std::size_t replaced = ToUtf8(pairText, out);
            if (expectedPair.empty()) {
                ASSERT_NE(replaced, 0u) << "not a character here: " << std::hex << lead << ' ' << trail;
            } else {
                ASSERT_EQ(out, expectedPair) << std::hex << lead << ' ' << trail;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 7000); // JIS X 0208 alone has 6,879 characters
}

TEST(Cp932Test, ExtensionsAndTypicalBankText)
{
    struct {
        std::string sjis;
        std::string utf8;
    } cases[] = {
        {"\x87\x40", "①"},                      // NEC special character
        {"\xED\x40", "纊"},                     // NEC-selected IBM extension
        {"\xFA\x40", "ⅰ"},                      // IBM extension
        {"\x81\x60", "～"},                     // the wave dash as Windows maps it
        {"\x5C", "\\"},                         // the yen sign byte stays a backslash, as Windows has it
        {"\xC3\xDE\xCB\xDE\xAF\xC4", "ﾃﾞﾋﾞｯﾄ"}, // half-width katakana
        {"ATM \x90\x55\x8D\x9E", "ATM 振込"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(c.sjis), c.utf8);
}

TEST(Cp932Test, BrokenBytesBecomeReplacementCharactersAndTheRestConverts)
{
    struct {
        std::string sjis;
        std::string utf8;
        std::size_t replaced;
    } cases[] = {
        {"ab\x82", "ab\xEF\xBF\xBD", 1},             // lead byte cut off at the end
        {"\x82 a", "\xEF\xBF\xBD a", 1},             // lead byte before a byte that cannot follow it
        {"\x85\x40z", "\xEF\xBF\xBD@z", 1},          // no character behind the pair: its ASCII byte stands alone
        {"\x85\xA0z", "\xEF\xBF\xBDz", 1},           // likewise, with a non-ASCII second byte: one replacement
        {"\x86\xA7", "\xEF\xBF\xBD", 1},             // the half-width ｧ of 0xA7 is not read again after the lead
        {"\x82\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD", 2}, // 0xFD cannot follow a lead: read again, itself no character
        {"\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3}, // undefined in code page 932
        {"a\x80"
         "b\xA0"
         "c",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c",
         2}, // likewise
        {"\x82\xA0\x82", "あ\xEF\xBF\xBD", 1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ToUtf8(c.sjis, out), c.replaced);
        EXPECT_EQ(out, c.utf8);
    }
}

} // namespace
