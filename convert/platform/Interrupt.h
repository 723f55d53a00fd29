#pragma once

#include <filesystem>

// A file to remove should the process be interrupted before it is done with it: by Ctrl-C, by a
// request to end (SIGTERM; on Windows Ctrl-Break) or by its terminal or console closing (SIGHUP; on
// Windows the console window's close button). The file is removed and the process then ends as it
// would have anyway: killed by the same signal, or ended by Windows' own handler. A normal exit
// removes nothing.
//
// The handlers are installed with the first file watched. On POSIX a signal that the process
// ignores (started with nohup, say) or handles itself is left as it is. What cannot be caught
// leaves the file behind: SIGKILL, Windows' TerminateProcess, a crash, a power loss.
//
// One implementation per system: InterruptPosix.cpp, InterruptWin32.cpp.
class RemoveOnInterrupt {
public:
    // Watches `file`, a relative path taken from the current directory as it is now. A few files at a
    // time can be watched; one more, or one whose path is too long for the system, is not watched.
    explicit RemoveOnInterrupt(const std::filesystem::path& file);
    // Stops watching: the file was put in place, or removed.
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    int m_slot = -1;
};
