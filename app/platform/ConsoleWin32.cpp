/*
 * Keeps text in UTF-8 inside the program and converts only at its edges, from UTF-16 as arguments
 * enter and to UTF-16 as a message reaches a console.
 */
#include "Console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>

#include "platform/WideText.h"

namespace {

// CommandLineToArgvW returns the pointers and their strings in one block, so a single LocalFree
// releases everything.
struct LocalFreer {
    void operator()(wchar_t** p) const { LocalFree(p); }
};

} // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    int count = 0;
    std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide.get()[i]));
    return arguments;
}

std::string ConsoleText(std::string_view utf8)
{
    // Every part of a message is UTF-8 here, names too: WriteToStandardError converts the whole.
    return std::string(utf8);
}

void WriteToStandardError(std::string_view utf8)
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which sends redirected output to fwrite below.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        // WriteConsoleW bypasses stdio's buffer, so text still waiting there must go out first to
        // keep its order.
        std::fflush(stderr);
        const std::wstring wide = WideFromUtf8(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void SetBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}
