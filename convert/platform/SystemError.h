#pragma once

// The reason of a call that failed, as an error code: the one convention of the platform layer.
// Every call there that can fail sets an `std::error_code& ec` to its reason and clears it on
// success, as std::filesystem's calls do. One implementation per system: SystemErrorPosix.cpp,
// SystemErrorWin32.cpp.
#include <cerrno>
#include <system_error>

// The reason of the system call that just failed: errno on POSIX; on Windows GetLastError(), given
// in the C library's form where it has the same condition (access denied, file exists...), so it
// compares and reads as on other systems (SystemReason gives it in the user's language), and a file
// that another program holds open, has locked or has mapped as "another program has the file open"
// (it compares equal to std::errc::device_or_resource_busy). A failure that left no code is an I/O
// or general failure, never success.
std::error_code LastError();

// The C library's reason (errno) for a failed call of its own (fopen, fwrite, fflush, fclose...): on
// Windows too, where its streams keep errno rather than the system's last error. A failure that left
// no errno is an I/O error, never success.
inline std::error_code CRuntimeError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}
