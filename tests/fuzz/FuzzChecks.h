#pragma once

// Checks shared by the fuzz targets. A broken invariant prints what broke and aborts, so libFuzzer
// keeps the input that broke it just as it would keep a crash.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzchecks {

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* what)
{
    if (!holds)
        Fail(what);
}

// Strict UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut off by the end.
inline bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const unsigned lead = *p++;
        if (lead < 0x80)
            continue;
        std::size_t continuations = 0;
        unsigned secondLow = 0x80, secondHigh = 0xBF; // the second byte's range narrows for some leads
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            if (lead == 0xE0)
                secondLow = 0xA0; // below: overlong
            else if (lead == 0xED)
                secondHigh = 0x9F; // above: surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            if (lead == 0xF0)
                secondLow = 0x90; // below: overlong
            else if (lead == 0xF4)
                secondHigh = 0x8F; // above: beyond U+10FFFF
        } else {
            return false; // a continuation byte, an overlong two-byte lead (C0, C1) or F5 and up
        }
        if (static_cast<std::size_t>(end - p) < continuations)
            return false;
        if (p[0] < secondLow || p[0] > secondHigh)
            return false;
        for (std::size_t i = 1; i < continuations; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += continuations;
    }
    return true;
}

// The entity that `text` begins with ("&amp;", "&lt;", "&gt;") and the character it stands for.
inline bool TakeEntity(std::string_view text, std::size_t& length, char& character)
{
    static constexpr struct {
        std::string_view entity;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    for (const auto& e : kEntities) {
        if (text.substr(0, e.entity.size()) == e.entity) {
            length = e.entity.size();
            character = e.character;
            return true;
        }
    }
    return false;
}

// Text inside an OFX element: valid UTF-8, no raw '<' or '>', every '&' the start of an entity.
// Gives the text with its entities replaced.
inline std::string CheckOfxText(std::string_view text, const char* what)
{
    if (!IsValidUtf8(text))
        Fail(what);
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<' || c == '>')
            Fail(what);
        if (c == '&') {
            std::size_t length = 0;
            char character = 0;
            if (!TakeEntity(text.substr(i), length, character))
                Fail(what);
            plain += character;
            i += length;
        } else {
            plain += c;
            ++i;
        }
    }
    return plain;
}

} // namespace fuzzchecks
