#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything was written, synced to disk and closed.
// Until then an earlier target stays as it was, and a failure leaves no temporary file behind. A
// replaced target keeps its permissions and, as far as the process may set them, its owner and group.
//
// Written in place instead, without that guarantee:
// - a target that exists and is not a regular file (a device, a pipe), which is never replaced;
// - an existing, writable target in a directory that the user may not write to, as the user can
//   still change the file itself.
//
// A symbolic link is followed, also when it dangles: the file it points to is replaced or created,
// and the link stays.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the file to write into. Returns false when the target can neither be replaced nor
    // written: its directory cannot be written to and it does not exist, or it cannot be written.
    bool open();
    std::FILE* file() const { return m_file; }

    // Flushes, syncs and closes the file and puts it in place. Returns false on any failure; the
    // target then stays as it was, unless it was being written in place.
    bool commit();

    // Why the last open() or commit() failed, as the failing call reported it.
    const std::error_code& error() const { return m_error; }

    // The file the bytes end up in: the target with its symbolic links followed.
    const std::filesystem::path& target() const { return m_target; }

private:
    bool openInPlace(bool syncOnCommit);
    bool createTemporary();
    std::error_code closeFile();
    void discardTemporary();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty when writing in place
    std::FILE* m_file = nullptr;
    bool m_syncOnCommit = true;
    std::error_code m_error;
};
