#pragma once

#include <filesystem>

// A file to remove should the process be interrupted before it is done with it: by Ctrl-C, by a
// request to end (SIGTERM; on Windows Ctrl-Break), by its terminal or console closing (SIGHUP; on
// Windows the console window's close button) or, on POSIX, by going past its file size limit
// (SIGXFSZ, `ulimit -f`). The file is removed and the process then ends as it would have anyway:
// killed by the same signal, or ended by Windows' own handler. A normal exit removes nothing.
//
// On POSIX a signal that the process ignores (started with nohup, say) or handles itself is left as
// it is. What cannot be caught leaves the file behind: SIGKILL, Windows' TerminateProcess, a crash, a
// power loss.
//
// One implementation per system: InterruptPosix.cpp, InterruptWin32.cpp.
class RemoveOnInterrupt {
public:
    // Watches `file`. The file is remembered by its directory, held open, and its name, so a path of
    // any depth is watched, and a later change of the current directory does not matter. A few files
    // at a time can be watched; one more is not.
    explicit RemoveOnInterrupt(const std::filesystem::path& file);
    // Stops watching: the file was put in place, or removed.
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

    // Whether the file is watched (false: no slot was free, or its directory could not be opened).
    bool watched() const { return m_slot >= 0; }

private:
    int m_slot = -1;
};

// While one exists, the interruptions above wait: a signal stays pending, a console event's handler
// waits, until the last one is gone, and then takes effect as usual. For the one short step that must
// not be cut in half: creating a file and watching it.
// Creating one also installs the handlers, so that a file watched just after is never unprotected.
class DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};
