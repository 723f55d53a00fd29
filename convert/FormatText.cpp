/*
 * Formats in two passes, one to measure and one to write, so a long text is never cut short.
 */
#include "FormatText.h"

#include <cstdio>

std::string FormatTextV(const char* format, std::va_list args)
{
    std::va_list copy;
    // Measuring uses up the list it is given, so it gets a copy.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        // One extra byte for the terminator, dropped again below.
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.pop_back();
    }
    return text;
}

std::string FormatText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
