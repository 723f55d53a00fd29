#pragma once

#include <cstddef>
#include <string>

// Asks the platform to decode `bytes` (one character of code page 932) and returns its UTF-8 form,
// or an empty string when the platform does not take the bytes as exactly one valid character.
// Used only by the build-time table generator, so the conversion itself needs no platform call.
std::string DecodeOneCp932Character(const unsigned char* bytes, std::size_t size);
