/*
 * Decodes through UTF-16, turning the code page 932 bytes into one wide unit and that unit into
 * UTF-8.
 */
#include "Cp932TableGen.h"

#include <windows.h>

std::string DecodeOneCp932Character(const unsigned char* bytes, std::size_t size)
{
    wchar_t wide[4];
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                          static_cast<int>(size), wide, 4);
    // 0 means the bytes were refused; 0x41 0x42 gives 2, being two characters.
    if (units != 1)
        return {};
    char utf8[8];
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
    return length > 0 ? std::string(utf8, static_cast<std::size_t>(length)) : std::string();
}
