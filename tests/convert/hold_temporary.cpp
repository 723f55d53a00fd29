// A write held part way, for the tests of what a write ended by force leaves and of what the next
// one does with it: writes the beginning of a statement to TARGET through AtomicFile, creates the
// file READY once its temporary file holds it (or says on standard error why it was refused), and
// waits to be ended.
//   hold_temporary TARGET READY
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "AtomicFile.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: hold_temporary TARGET READY\n", stderr);
        return 2;
    }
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
