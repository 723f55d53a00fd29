#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Interrupt.h"

// The steps of replacing a file whose order matters, in the order they come; a test may watch them,
// and fail one, through AtomicFile::setStepCheck.
enum class WriteStep {
    GiveRights,    // the temporary file, still private, given the rights of the file it replaces
    SyncTemporary, // the temporary file's bytes made durable
    Replace,       // the temporary file takes the target's place
    SyncDirectory, // the new name made durable
};
using StepCheck = std::function<std::error_code(WriteStep)>;

// Writes a file so that it is replaced only by a complete one: the bytes go to a temporary file beside
// the file, which takes its place only once everything was written, synced to disk and closed; the
// folder is synced after. Until then an earlier file stays as it was, and a failure leaves no
// temporary file behind; nor does an interruption that the process can catch (see
// platform/Interrupt.h). Where the folder refuses the temporary file or the rename (a folder the user
// may not write, another user's file in a sticky folder, a file that is a mount point), the write
// fails and the earlier file stays: there is no other way to write a file.
//
// The temporary file is private from its first moment (no other user may open it) and is then given,
// through its descriptor, the owner, group, mode, access control list and other extended attributes
// of the file it replaces. A replaced file is a new file: another name hard-linked to the earlier one
// keeps the earlier content. Links are followed by the system, by its own rules; the file a dangling
// link names is created, and the link stays.
//
// What is no regular file is written as it is, never replaced (a failure part way leaves it as far as
// it got): a device, a pipe, a terminal; one of this process's own open files (/dev/stdout,
// /dev/fd/N), through its descriptor at the offset the process shares with whoever opened it; another
// process's open file, at its end, as its own writes would be.
class AtomicFile {
public:
    // How the bytes reach the target. One place decides, StrategyFor, from what the target is.
    enum class Strategy {
        Replace,          // a regular file or none yet: a private temporary file renamed over it
        WriteAsIs,        // no regular file (a device, a pipe, a terminal): opened and written
        OwnDescriptor,    // one of this process's open files: written through a duplicate of it
        AppendToOpenFile, // another process's open file: written at its end
    };

    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Finds the file, decides the strategy and opens what the bytes go to. Returns false when the
    // target cannot be written: the user may not write it, or its folder refuses the temporary file.
    bool open();
    std::FILE* file() const { return m_file.get(); }
    Strategy strategy() const { return m_strategy; }

    // Flushes, syncs and closes the file and puts it in place. Returns false on any failure; a
    // replaced target then stays as it was.
    bool commit();

    // After a failed commit(): whether the folder refused the finished file the target's place (the
    // write itself went well).
    bool replaceRefused() const { return m_replaceRefused; }

    // For tests: asked before each step of the write, in order; an error it returns fails that step.
    void setStepCheck(StepCheck check) { m_stepCheck = std::move(check); }

    // Why the last open() or commit() failed, as the failing call reported it.
    const std::error_code& error() const { return m_error; }

private:
    static Strategy StrategyFor(filesystem_ops::FileKind kind);
    bool createTemporary();
    bool createTemporaryNamed(const std::filesystem::path& name);
    std::error_code Step(WriteStep step) const;
    std::error_code closeFile();
    void discardTemporary();

    std::filesystem::path m_given;
    filesystem_ops::FinalFile m_final;
    Strategy m_strategy = Strategy::Replace;
    std::filesystem::path m_temporary; // empty unless replacing
    std::optional<RemoveOnInterrupt> m_removeTemporary;
    std::optional<RemoveOnInterrupt> m_removeCreated; // the file created for a dangling link
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_file; // closed by closeFile(), which reports how
    std::error_code m_error;
    bool m_replaceRefused = false;
    StepCheck m_stepCheck;
};
