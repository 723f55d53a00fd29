#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

#include "Transaction.h"
#include "platform/FileSystem.h"

// The steps of replacing a file whose order matters, in the order they come; a test may watch them,
// and fail one, through AtomicFile::setStepCheck.
enum class WriteStep {
    GiveRights,    // the finished temporary file given the rights of the file it replaces
    SyncTemporary, // its bytes made durable
    Replace,       // it takes the target's place
    SyncFolder,    // the new name made durable
};
using StepCheck = std::function<std::error_code(WriteStep)>;

// Why a write is refused before anything is written, where the system gives no reason of its own.
enum class WriteRefusal {
    FolderNotWritable = 1, // this user may not add a file to the target's folder
    ReadOnly,              // the target is a file this user may not write
    MountPoint,            // the target is a mount point, which a rename cannot replace
    AnotherUsersFile,      // the target is another user's, and the new file could not be theirs
    InputFile,             // the target is one of the files the statement was read from
    StandardInput,         // the target names standard input
    ReadOnlyStream,        // the target names a descriptor open only for reading
    InUse,                 // another write of the same file is under way
};
std::error_code make_error_code(WriteRefusal refusal);
template <> struct std::is_error_code_enum<WriteRefusal> : std::true_type {};

// Writes a file the way a careful program replaces one: the earlier file stays whole until the new
// one is complete. There is one way for a file, by what the target is once the system has followed
// its links (see filesystem_ops::WriteFolder):
//
// - A regular file, or none yet: a temporary file beside it, ".NAME.zumbrel.tmp", created
//   exclusively and private to this user (0600), is written, given the earlier file's owner, group,
//   mode, access control list and extended attributes through its descriptor (as far as the file
//   system holds them), synced, renamed over the target, and the folder synced. A file is never
//   written in place; another name hard-linked to the earlier file keeps the earlier content.
// - Anything else (a device, a pipe, a terminal) is written as it is, as a shell's redirection
//   would; a failure part way leaves it as far as it got.
// - The process's own streams by name, as bash names them ("/dev/stdout", "/dev/stderr",
//   "/dev/fd/N", "/proc/self/fd/N"): written through the descriptor, where the shell's next write
//   follows; standard input, or a descriptor open only for reading, is refused.
//
// Every refusal is known before anything is made (open() returns false): a folder this user may not
// add to, a read-only target, a mount point, another user's file (unless the process is root), one of
// the files the statement was read from, another write of the same file under way. Nothing is then
// left. A failure later removes the temporary file. No signal is handled: a process ended by one, or
// by a crash or a power cut, leaves the earlier file whole and at most its temporary file, which the
// next write into that folder removes once no write holds it (each write holds its temporary file
// from its creation: locked on POSIX, open on Windows).
class AtomicFile {
public:
    // `inputs`: the files the bytes come from, which the write must not replace.
    explicit AtomicFile(std::filesystem::path target, std::vector<FileIdentity> inputs = {});
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Decides whether the target may be written and opens what the bytes go to. Returns false with
    // the reason when it may not; nothing is then made.
    bool open();
    std::FILE* file() const { return m_file.get(); }

    // Flushes, syncs and closes the file and puts it in place. Returns false on any failure; the
    // target then stays as it was.
    bool commit();

    // After a failed commit: whether it was the rename that failed (on Windows, another program holds
    // the target), all written.
    bool placeRefused() const { return m_placeRefused; }

    // After a successful commit that replaced a file: whether the folder was synced, so that the new
    // file survives a power cut (a folder the user may write but not read cannot be).
    bool folderSynced() const { return m_folderSynced; }

    // Why the last open() or commit() failed: a WriteRefusal, or the reason of the failing call.
    const std::error_code& error() const { return m_error; }

    // For tests: asked before each step of the write, in order; an error it returns fails that step.
    void setStepCheck(StepCheck check) { m_stepCheck = std::move(check); }

private:
    bool refuse(WriteRefusal refusal);
    bool createTemporary();
    std::error_code step(WriteStep step) const;
    void discard();

    std::filesystem::path m_target;
    std::vector<FileIdentity> m_inputs;
    filesystem_ops::WriteFolder m_folder;
    std::filesystem::path::string_type m_temporary; // its name in the folder; empty unless replacing
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::error_code m_error;
    bool m_folderSynced = true;
    bool m_placeRefused = false;
    StepCheck m_stepCheck;
};
