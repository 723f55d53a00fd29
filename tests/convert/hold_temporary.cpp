// A write interrupted part way, for the tests of what an interruption leaves: writes the beginning of
// a statement to TARGET through AtomicFile, creates the file READY once its temporary file holds it,
// and waits to be interrupted.
//   hold_temporary TARGET READY [MODE]
// MODE "after-9-writes": nine whole writes to TARGET first, in this same process.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "AtomicFile.h"

namespace {

void WaitToBeInterrupted()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: hold_temporary TARGET READY [after-9-writes]\n", stderr);
        return 2;
    }
    const bool afterNineWrites = argc == 4 && std::string_view(argv[3]) == "after-9-writes";
#ifdef _WIN32
    // Takes Ctrl-C as a program started from a console does, also when the test that starts it
    // ignores Ctrl-C itself, which a child inherits.
    SetConsoleCtrlHandler(nullptr, FALSE);
#endif
    if (afterNineWrites) {
        for (int i = 0; i < 9; ++i) {
            AtomicFile earlier(argv[1]);
            if (!earlier.open() || std::fputs("an earlier statement\n", earlier.file()) < 0 || !earlier.commit()) {
                std::fprintf(stderr, "hold_temporary: write %d: %s\n", i + 1, earlier.error().message().c_str());
                return 1;
            }
        }
    }
    AtomicFile file(argv[1]);
    if (!file.open()) {
        std::fprintf(stderr, "hold_temporary: %s\n", file.error().message().c_str());
        return 1;
    }
    std::fputs("OFXHEADER:100\n", file.file());
    std::fflush(file.file());
    std::ofstream(argv[2]) << "ready\n";
    WaitToBeInterrupted();
}
