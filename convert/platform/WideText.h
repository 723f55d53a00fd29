#pragma once

// Windows only: UTF-8, the text of the whole program, to and from UTF-16, the text of the Windows
// API. Used at the API boundary and nowhere else. Invalid input becomes U+FFFD.
#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
