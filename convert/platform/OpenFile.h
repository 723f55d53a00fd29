#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

// The few file operations whose form differs between operating systems. Paths are taken in the
// platform's own form, so names outside the system's 8-bit code page work on Windows too.
// One implementation per system: OpenFilePosix.cpp, OpenFileWin32.cpp.
//
// On Windows another program may hold a file open without sharing it: a virus scanner, the search
// indexer or the preview pane open each new file for a moment, a finance application the statement it
// imports. Each call below that opens or replaces an existing file waits for such a hold for about
// two seconds before it gives up; the reason it then gives says that another program has the file
// open.

// std::filesystem::status, except that a device that the standard library does not see (Windows'
// "NUL", "CON"...) is reported as a character device, so it is written in place like any device.
std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec);

// fopen in binary mode: "rb" reads an existing file, "wb" creates or empties one to write,
// "ab" writes at the end of one, creating it when missing. Returns nullptr with `ec` set on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec);

// Whether this process may write the existing file `path`, asked by opening it for writing alone
// (neither reading it nor changing it). Returns the reason when it may not.
std::error_code CheckWritable(const std::filesystem::path& path);

// A duplicate of this process's open file `descriptor`, as a stream that writes where that
// descriptor would: at its offset, which the two share, or at the end where it appends. Closing the
// stream leaves `descriptor` open. Returns nullptr with `ec` set on failure. POSIX only.
std::FILE* OpenDuplicate(int descriptor, std::error_code& ec);

// Creates `path` and opens it for writing in binary mode, refusing it when anything by that name
// exists already (even a dangling link), so another program's file is never taken over. Returns
// nullptr with `ec` set on failure (std::errc::file_exists when the name is taken). The file may be
// removed by its name while it is open, so that an interrupted run can remove it.
std::FILE* CreateNewFile(const std::filesystem::path& path, std::error_code& ec);

// Puts the closed file `from` in the place of `to` in one step, replacing a file there: a reader
// sees either the old file or the new one, never a mix or none. Returns false with `ec` set on
// failure; `to` is then unchanged.
bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// The steps of writing a file whose order matters, in the order they come; a test may watch them, and
// fail one, through the `check` given to the calls that take them.
enum class WriteStep {
    SyncTemporary, // the temporary file's bytes made durable
    Replace,       // the temporary file takes the target's place
    SyncDirectory, // the new name made durable
    Reserve,       // writing in place: room for the new content reserved in the target
    Overwrite,     // writing in place: the first block written over the earlier content
    Cut,           // writing in place: the target cut to the new length
    SyncTarget,    // writing in place: the target's bytes made durable
};
using StepCheck = std::function<std::error_code(WriteStep)>;

// Writes the whole of the closed file `from` over the existing file `to`, which stays the same file
// (its other names, its owner and permissions, a mount point's file): first reserves room for all of
// `from` in `to`, so that a full disk or a file size limit fails while `to` is still as it was; then
// writes from the start, cuts `to` to the new length and syncs it. Returns the reason of the call that
// failed and sets `changed` when `to` had been changed by then; it may then be cut short, and `from`
// is the only whole copy. `check`, when given, is asked before each step and its error fails it.
std::error_code OverwriteWith(const std::filesystem::path& from, const std::filesystem::path& to, bool& changed,
                              const StepCheck& check);
