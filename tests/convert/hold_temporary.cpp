// A write interrupted part way, for the tests of what an interruption leaves: writes the beginning of
// a statement to TARGET through AtomicFile, creates the file READY once its temporary file holds it,
// and waits to be interrupted.
//   hold_temporary TARGET READY
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "AtomicFile.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: hold_temporary TARGET READY\n", stderr);
        return 2;
    }
#ifdef _WIN32
    // Takes Ctrl-C as a program started from a console does, also when the test that starts it
    // ignores Ctrl-C itself, which a child inherits.
    SetConsoleCtrlHandler(nullptr, FALSE);
#endif
    AtomicFile file(argv[1]);
    if (!file.open()) {
        std::fprintf(stderr, "hold_temporary: %s\n", file.error().message().c_str());
        return 1;
    }
    std::fputs("OFXHEADER:100\n", file.file());
    std::fflush(file.file());
    std::ofstream(argv[2]) << "ready\n";
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
