// The description's conversion from code page 932 to UTF-8.
#include <gtest/gtest.h>

#include <iconv.h>

#include "Cp932.h"

namespace {

// glibc's own answer for `bytes`, or nothing when it does not take them as valid.
std::optional<std::string> IconvCp932(std::string bytes)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = bytes.data();
    char* outPtr = out.data();
    size_t inLeft = bytes.size(), outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Every character the system's converter knows, NEC and IBM extensions included, converts to the
// same UTF-8.
TEST(Cp932Test, EveryValidCharacterMatchesTheSystemConverter)
{
    int checked = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const std::string single(1, static_cast<char>(lead));
        if (auto expected = IconvCp932(single)) {
            EXPECT_EQ(ToUtf8(single), *expected) << std::hex << lead;
            ++checked;
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            if (auto expected = IconvCp932(pair)) {
                ASSERT_EQ(ToUtf8(pair), *expected) << std::hex << lead << ' ' << trail;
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
        {"ab\x82", "ab\xEF\xBF\xBD", 1},    // lead byte cut off at the end
        {"\x82 a", "\xEF\xBF\xBD a", 1},    // lead byte before a byte that cannot follow it
        {"\x85\x40z", "\xEF\xBF\xBD@z", 1}, // no character behind the pair: its ASCII byte stands alone
        {"\x85\xA0z", "\xEF\xBF\xBDz", 1},  // likewise, with a non-ASCII second byte: one replacement
        {"\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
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
