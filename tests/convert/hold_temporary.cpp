// A write interrupted part way, for the tests of what an interruption leaves: writes the beginning of
// a statement to TARGET through AtomicFile, creates the file READY once its temporary file holds it,
// and waits to be interrupted.
//   hold_temporary TARGET READY [MODE]
// MODE "after-9-writes": nine whole writes to TARGET first, in this same process.
// MODE "in-place": the folder is made to refuse the rename, so the finished temporary file (kInPlace
//   bytes: "OFXHEADER:100\n", then 'x') is written over TARGET; READY comes once the first block of
//   that copy is written, and the copy goes on once the file READY.go exists (or after ten seconds).
//   Once done, it waits to be interrupted.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "AtomicFile.h"

namespace {

constexpr std::size_t kInPlace = 600 * 1024;

void WaitToBeInterrupted()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: hold_temporary TARGET READY [after-9-writes|in-place]\n", stderr);
        return 2;
    }
    const std::string mode = argc == 4 ? argv[3] : "";
#ifdef _WIN32
    // Takes Ctrl-C as a program started from a console does, also when the test that starts it
    // ignores Ctrl-C itself, which a child inherits.
    SetConsoleCtrlHandler(nullptr, FALSE);
#endif
    if (mode == "after-9-writes") {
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
    if (mode != "in-place") {
        std::fflush(file.file());
        std::ofstream(argv[2]) << "ready\n";
        WaitToBeInterrupted();
    }
    const std::string rest(kInPlace - std::strlen("OFXHEADER:100\n"), 'x');
    std::fwrite(rest.data(), 1, rest.size(), file.file());
    const std::string ready = argv[2];
    file.setStepCheck([&](WriteStep step) -> std::error_code {
        if (step == WriteStep::Replace)
            return std::make_error_code(std::errc::operation_not_permitted);
        if (step == WriteStep::Overwrite) {
            std::ofstream(ready) << "ready\n";
            for (int i = 0; i < 2000 && !std::ifstream(ready + ".go"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    });
    if (!file.commit()) {
        std::fprintf(stderr, "hold_temporary: %s\n", file.error().message().c_str());
        return 1;
    }
    WaitToBeInterrupted();
}
