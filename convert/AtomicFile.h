#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Interrupt.h"

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything was written, synced to disk and closed.
// Until then an earlier target stays as it was, and a failure leaves no temporary file behind; nor
// does an interruption that the process can catch (see platform/Interrupt.h). A replaced target keeps
// its permissions and, as far as the process may set them, its owner and group. It is a new file:
// another name hard-linked to the earlier one keeps the earlier content.
//
// Written in place instead, without that guarantee (a failure part way leaves the target cut short,
// and the earlier content is gone from the moment it is opened):
// - a target that is not a regular file (a device, a pipe, a socket, a terminal), which is never
//   replaced; and one reached through a link to a file the process has open (/dev/stdout,
//   /dev/fd/N), which is written at its end, as writes to that open file would be;
// - an existing target that the user may write, where its directory refuses the temporary file or
//   refuses to let it take the target's place (a sticky directory, a target that is a mount point or
//   on another file system): the user can still change the file itself.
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

    // The file the bytes end up in: the target with its symbolic links followed, up to a link to an
    // open file, which is written through.
    const std::filesystem::path& target() const { return m_target; }

private:
    bool openInPlace(const char* mode, bool syncOnCommit);
    bool createTemporary();
    bool createTemporaryNamed(const std::filesystem::path& directory, const std::filesystem::path::string_type& stem);
    bool copyInPlace(const std::filesystem::path& source);
    std::error_code closeFile();
    void discardTemporary();

    std::filesystem::path m_target;
    bool m_throughOpenFile = false;    // m_target is a link to an open file
    std::filesystem::path m_temporary; // empty when writing in place
    std::optional<RemoveOnInterrupt> m_removeOnInterrupt;
    std::FILE* m_file = nullptr;
    bool m_syncOnCommit = true;
    std::error_code m_error;
};
