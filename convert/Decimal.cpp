#include "Decimal.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// 18 decimal digits always fit; only longer numbers need the overflow check.
constexpr int kDigitsThatAlwaysFit = 18;

} // namespace

bool decimal_detail::ParseGeneral(std::string_view text, std::int64_t& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && IsSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';

    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    int digits = 0;
    while (p != end) {
        if (IsDigit(*p)) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (++digits > kDigitsThatAlwaysFit && magnitude > (limit - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
            ++p;
        } else if (*p == ',' && digits > 0 && p + 1 != end && IsDigit(p[1])) {
            ++p; // a digit separator: the byte before it is a digit too
        } else {
            break;
        }
    }
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool HoldsNoDigit(std::string_view text)
{
    bool textSeen = false;
    for (const char c : text) {
        if (IsDigit(c))
            return false;
        textSeen = textSeen || !IsSpace(c);
    }
    return textSeen;
}
