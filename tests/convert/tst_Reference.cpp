// The conversion held to a plain reading and writing (tests/support/ReferenceConversion.h) on
// generated files: the same bytes in must give the same records and the same statement, or be
// refused on the same line. The files are made to reach every speed measure's edges: numbers at each width
// limit, time fields and sequence numbers in and out of their usual ranges, descriptions around the
// length the reader remembers and sharing its places and around the lengths NAME and MEMO hold, the
// same description in both directions, and NUL, carriage return and Ctrl-Z bytes anywhere in a line.
#include <gtest/gtest.h>

#include <random>

#include "ReferenceConversion.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

const std::vector<std::string> kEdgeNumbers = {"0",
                                               "9",
                                               "99",
                                               "100",
                                               "255",
                                               "256",
                                               "999",
                                               "1000",
                                               "9999",
                                               "10000",
                                               "65535",
                                               "65536",
                                               "9999999",
                                               "10000000",
                                               "99999999",
                                               "100000000",
                                               "2147483647",
                                               "2147483648",
                                               "4294967295",
                                               "4294967296",
                                               "-1",
                                               "-5",
                                               "-99",
                                               "-100",
                                               "-2147483648",
                                               "-2147483649",
                                               "999999999999999999",
                                               "1000000000000000000",
                                               "9223372036854775807",
                                               "9223372036854775808",
                                               "-9223372036854775808",
                                               "-9223372036854775809",
                                               "18446744073709551615",
                                               "18446744073709551616",
                                               "99999999999999999999",
                                               "0000000000000000000000012",
                                               "007",
                                               "-0",
                                               "+7",
                                               " 12",
                                               "\t3",
                                               "1,234",
                                               "1,234,567",
                                               "12,34",
                                               "1,",
                                               ",5",
                                               "- 5",
                                               "12yen",
                                               "abc",
                                               ""};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_random(seed)
    {
        for (int i = 0; i < 3000; ++i)
            m_descriptions.push_back(description());
    }

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_random() % n); }
    bool percent(std::size_t p) { return below(100) < p; }

    // A whole file of `lines` lines whose descriptions come from a few of the pool's. A clean file
    // holds no line that refuses it, so that a long one is read to its end.
    std::string file(std::size_t lines, std::size_t descriptions, bool clean = false)
    {
        m_clean = clean;
        std::vector<std::string> chosen;
        for (std::size_t i = 0; i < descriptions; ++i)
            chosen.push_back(m_descriptions[below(m_descriptions.size())]);
        std::string bytes = BankHeader() + (percent(90) ? "\r\n" : "\n");
        for (std::size_t i = 0; i < lines; ++i)
            bytes += line(chosen[below(chosen.size())], i + 1 == lines);
        return bytes;
    }

private:
    std::string digits(std::size_t count)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += static_cast<char>('0' + below(10));
        return text;
    }

    // A number of any width at the limits, or else one of the usual ones that `usual` makes.
    // In a clean file, only a number that fits `limit` either way (and not the most negative).
    template <typename Usual>
    std::string number(std::size_t unusualPercent, Usual usual, std::int64_t limit = INT64_MAX)
    {
        if (!percent(unusualPercent))
            return usual();
        for (;;) {
            static constexpr std::size_t kWidths[] = {1, 2, 4, 7, 8, 18, 19, 20};
            std::string text = percent(50) ? kEdgeNumbers[below(kEdgeNumbers.size())]
                                           : (percent(20) ? "-" : "") + digits(kWidths[below(std::size(kWidths))]);
            const auto value = reference::Number(text);
            if (!m_clean || (value && *value <= limit && *value >= -limit))
                return text;
        }
    }

    std::string twoDigits(std::size_t limit)
    {
        const std::size_t value = below(limit);
        return (value < 10 && percent(50) ? "0" : "") + std::to_string(value);
    }

    // Shift-JIS text of about `length` bytes: ASCII (OFX's reserved characters too), half-width
    // katakana, double-byte characters, the kinds' keywords, now and then a byte that is no character.
    std::string description()
    {
        static const std::string kPieces[] = {
            "a", "Z", "7", " ", "&", "<", ">", ",", "\xB1", "\xDF", "\x82\xA0", "\x88\x9F", "\x81\x40", "\xEA\xA4",
            std::string(reference::kAtm), std::string(reference::kTransfer), std::string(reference::kInterest),
            "\x90\x55\x8D\x9E", "\x82\x60", "\xFD", "\x85\x40", "\x82"};
        // Around NAME's 32 characters, the remembered length, MEMO's 130 characters of three bytes
        // (390 bytes) and its 255 characters.
        static constexpr std::size_t kLengths[] = {0,  1,  2,  20, 32, 33,  34,  42,  43,  44,
                                                   45, 46, 47, 60, 88, 130, 131, 255, 256, 300};
        const std::size_t length = percent(70) ? kLengths[below(std::size(kLengths))] : below(50);
        std::string text;
        while (text.size() < length)
            text += kPieces[below(percent(60) ? 8 : std::size(kPieces))];
        if (text.size() > length && percent(50))
            text.resize(length); // may cut a character in two
        return text;
    }

    std::string line(const std::string& description, bool last)
    {
        const bool deposit = percent(50);
        std::vector<std::string> fields = {
            number(
                4, [&] { return percent(95) ? "20" + twoDigits(100) : std::to_string(1000 + below(9000)); }, INT32_MAX),
            number(
                4, [&] { return twoDigits(13); }, INT32_MAX),
            number(
                4, [&] { return twoDigits(32); }, INT32_MAX),
            number(
                4, [&] { return twoDigits(24); }, INT32_MAX),
            number(
                4, [&] { return twoDigits(60); }, INT32_MAX),
            number(
                4, [&] { return twoDigits(60); }, INT32_MAX),
            number(8, [&] { return std::to_string(below(percent(90) ? 10000 : 10000000)); }),
            description,
            deposit ? "" : number(8, [&] { return std::to_string(below(100000)); }),
            deposit ? number(8, [&] { return std::to_string(below(1000000)); }) : (percent(90) ? "" : "0"),
            number(8, [&] { return std::to_string(below(10000000)); }),
        };
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i == 0 ? "\"" : ",\"") + fields[i] + '"';
        // Now and then a shape only the general way reads.
        switch (!m_clean && percent(6) ? below(5) : 5) {
        case 0:
            text.insert(text.find(',') + 1, " ");
            break;
        case 1:
            text += ",\"extra\"";
            break;
        case 2:
            text.erase(text.rfind(",\""));
            break;
        case 3:
            text.insert(1 + below(text.size() - 1), "\"");
            break;
        case 4:
            text.insert(text.find(',') + 1, "\"\"");
            break;
        default:
            break;
        }
        std::string end = percent(85) ? "\r\n" : "\n";
        if (percent(1))
            text = ""; // an empty line
        if (last && percent(20))
            end = "";
        // A byte of the classes the reader watches for, anywhere in the line and its end, and often
        // where the line's shape changes: at its start, after its last quote, before its line feed.
        if (!m_clean && percent(5)) {
            static const char kBytes[] = {'\0', '\r', '\x1A'};
            const std::size_t places[] = {0, text.size(), text.size() + end.size() - (end.empty() ? 0 : 1),
                                          text.size() + end.size()};
            text += end;
            text.insert(percent(50) ? places[below(std::size(places))] : below(text.size() + 1), 1, kBytes[below(3)]);
            return text;
        }
        return text + end;
    }

    std::mt19937_64 m_random;
    std::vector<std::string> m_descriptions;
    bool m_clean = false;
};

// Many small files and a few long ones, through every way of reading: the usual blocks, small ones
// that put block boundaries everywhere, a source that does not tell its size, a small writer buffer.
// One list reads them all in turn, as the window does.
TEST(ReferenceTest, ConversionMatchesThePlainReadingAndWriting)
{
    Generator generate(20240601);
    TransactionList list;
    const std::string accounts[] = {"1234567", "", "a&b<c>d"};
    for (int n = 0; n < 1800; ++n) {
        const bool large = n % 200 == 199;
        const std::string file = large ? generate.file(2500, 800 + generate.below(1500), true)
                                       : generate.file(1 + generate.below(24), 1 + generate.below(12));
        reference::Way way;
        if (generate.percent(15))
            way.blockSize = 1 + generate.below(97);
        way.sized = generate.percent(70);
        if (generate.percent(20))
            way.writerCapacity = 64;
        const std::string difference = reference::Differences(list, file, accounts[n % 3], way);
        ASSERT_EQ(difference, "") << "file " << n << " (block size " << way.blockSize
                                  << (way.sized ? "" : ", size unknown") << ")";
    }
}

// Several megabytes of one description from a source of unknown size, among shorter lines: the
// buffers grow as they read, and the names before and after it stay whole. The description is all
// half-width katakana, one Shift-JIS byte and three UTF-8 bytes each, so that its name fills the
// whole room the names block grows by for it: a block grown for that request alone, forgetting the
// names it holds already, would be overrun.
TEST(ReferenceTest, DescriptionOfSeveralMegabytesFromAPipe)
{
    std::string huge;
    while (huge.size() < (std::size_t{3} << 20))
        huge += static_cast<char>(0xA1 + huge.size() % 63); // U+FF61 to U+FF9F
    std::vector<std::string> lines;
    for (int i = 0; i < 8000; ++i) {
        const std::string name = "n" + std::to_string(i) + std::string(40, 'x');
        lines.push_back("\"2024\",\"06\",\"01\",\"10\",\"20\",\"30\",\"" + std::to_string(i) + "\",\"" + name +
                        "\",\"\",\"1\",\"" + std::to_string(i) + '"');
        if (i == 6000)
            lines.push_back("\"2024\",\"06\",\"01\",\"10\",\"20\",\"30\",\"1\",\"" + huge + "\",\"5\",\"\",\"0\"");
    }
    const std::string file = CsvFile(lines);
    TransactionList list;
    EXPECT_EQ(reference::Differences(list, file, "1", {.sized = false}), "");
    EXPECT_EQ(reference::Differences(list, file, "1", {.blockSize = 4096, .sized = false}), "");
}

// Descriptions one byte longer than the reader remembers, in pairs that differ only in that last
// byte, whose second ends in the byte that the first one's name length would leave there: written
// past its place in the reader's memory, the first would be taken for the second wherever the two
// fall on the same place. Thousands of pairs make that certain to happen somewhere.
TEST(ReferenceTest, DescriptionsJustPastTheRememberedLengthKeepTheirOwnNames)
{
    constexpr std::size_t kRemembered = 44;
    std::vector<std::string> lines;
    for (int i = 0; i < 6000; ++i) {
        std::string stem = "p" + std::to_string(i);
        stem += std::string(kRemembered - stem.size(), 'x');
        // 45 single bytes decode to a name of 45 bytes: 0x2D, '-'.
        for (const char last : {'A', '-'})
            lines.push_back("\"2024\",\"06\",\"01\",\"10\",\"20\",\"30\",\"" + std::to_string(i) + "\",\"" + stem +
                            last + "\",\"1\",\"\",\"0\"");
    }
    TransactionList list;
    EXPECT_EQ(reference::Differences(list, CsvFile(lines), "1"), "");
}

} // namespace
