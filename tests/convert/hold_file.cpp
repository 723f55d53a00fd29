// Another program holding a file open, as a virus scanner, the search indexer or a finance
// application does on Windows, for the tests of a write that has to wait for it or work around it:
// opens FILE for reading and writing with the sharing SHARING, creates the file READY once it holds
// it, and lets it go after MILLISECONDS.
//   hold_file FILE none|read-write MILLISECONDS READY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[2], "none") != 0 && std::strcmp(argv[2], "read-write") != 0)) {
        std::fputs("usage: hold_file FILE none|read-write MILLISECONDS READY\n", stderr);
        return 2;
    }
    const DWORD sharing = std::strcmp(argv[2], "none") == 0 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::ofstream(argv[4]) << "held\n";
    Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
