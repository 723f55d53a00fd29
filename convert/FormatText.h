#pragma once

#include <cstdarg>
#include <string>

// printf into a string. For the texts a person reads: `format` is a text of the catalogue, whose
// translations keep its conversions (msgfmt --check holds them to that), and numbers come in as
// text (std::to_string), the same on every C library.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

// The same with the arguments of a caller's own `...`, which `args` still owns.
[[gnu::format(printf, 1, 0)]] std::string FormatTextV(const char* format, std::va_list args);
