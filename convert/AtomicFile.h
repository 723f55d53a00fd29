#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Interrupt.h"
#include "platform/OpenFile.h"

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything was written, synced to disk and closed.
// Until then an earlier target stays as it was, and a failure leaves no temporary file behind; nor
// does an interruption that the process can catch (see platform/Interrupt.h). A replaced target keeps
// its owner and group (as far as the process may set them), its permissions with their access
// control list, and the other extended attributes a copy keeps. It is a new file: another name
// hard-linked to the earlier one keeps the earlier content.
//
// Where the directory does not let the finished temporary file take the target's place (a sticky
// directory and another user's target, a target that is a mount point; on Windows a target that
// another program holds open sharing writing) but the user may write the target, the temporary file
// is written over it: room for all of it is reserved in the target first, so a full disk fails while
// the earlier content is whole; interruptions wait until the copy ends. Should the copy still fail
// part way (an I/O error), the target is cut short and the temporary file, the only whole copy, is
// kept: commit() fails and kept() names it.
//
// Written in place, without any of that (a failure part way leaves the target cut short):
// - a target that is not a regular file (a device, a pipe, a terminal), which is never replaced; one
//   of this process's own open files (/dev/stdout, /dev/fd/N), written through its descriptor at the
//   offset the process shares with whoever opened it; and a link to another process's open file,
//   written at its end, as writes to that open file would be;
// - an existing target that the user may write in a directory that refuses the temporary file.
//
// A symbolic link is followed, also when it dangles (the file it points to is replaced or created,
// and the link stays), but only where the system would follow it: not another user's link in a
// shared sticky directory such as /tmp (Linux's fs.protected_symlinks), which is refused.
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

    // After a failed commit() that had begun to write the target: the temporary file, kept, which
    // holds the whole new content. Empty otherwise.
    const std::filesystem::path& kept() const { return m_kept; }

    // For tests: asked before each step of the write, in order; an error it returns fails that step.
    void setStepCheck(StepCheck check) { m_stepCheck = std::move(check); }

    // Why the last open() or commit() failed, as the failing call reported it.
    const std::error_code& error() const { return m_error; }

    // The file the bytes end up in: the target with its symbolic links followed, up to a link to an
    // open file, which is written through.
    const std::filesystem::path& target() const { return m_target; }

private:
    bool openInPlace(const char* mode, bool syncOnCommit);
    bool createTemporary();
    bool createTemporaryNamed(const std::filesystem::path& directory, const std::filesystem::path::string_type& stem,
                              bool whole = false);
    bool overwriteTarget();
    std::error_code Step(WriteStep step) const;
    std::error_code closeFile();
    void discardTemporary();

    std::filesystem::path m_target;
    bool m_throughOpenFile = false;    // m_target is a link to an open file
    std::filesystem::path m_temporary; // empty when writing in place
    std::optional<RemoveOnInterrupt> m_removeOnInterrupt;
    std::FILE* m_file = nullptr;
    bool m_syncOnCommit = true;
    std::error_code m_error;
    std::error_code m_linkRefused;
    std::filesystem::path m_kept;
    StepCheck m_stepCheck;
};
