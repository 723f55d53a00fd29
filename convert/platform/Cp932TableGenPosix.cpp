#include "Cp932TableGen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

// glibc's "CP932" is code page 932 as Windows defines it, NEC and IBM extensions included; strict
// "SHIFT_JIS" lacks those.
std::string DecodeOneCp932Character(const unsigned char* bytes, std::size_t size)
{
    static iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open(UTF-8, CP932)");
        std::exit(1);
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    for (std::size_t i = 0; i < size; ++i)
        in[i] = static_cast<char>(bytes[i]);
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = size;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, outPtr);
}
