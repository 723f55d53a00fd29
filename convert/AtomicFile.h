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

using filesystem_ops::WriteRefusal;

// A refusal as the reason of a failed write, in the user's language.
namespace filesystem_ops {
std::error_code make_error_code(WriteRefusal refusal);
}
template <> struct std::is_error_code_enum<WriteRefusal> : std::true_type {
};

// The steps of replacing a file, in their order; a test may watch them, and fail one, through
// AtomicFile::setStepCheck.
enum class WriteStep { GiveRights, SyncTemporary, Replace, SyncFolder };
using StepCheck = std::function<std::error_code(WriteStep)>;

// Writes a file so that the earlier one stays whole until the new one is complete, in the one way
// for what the target is once the system has followed its links (filesystem_ops::WriteFolder): a
// regular file, or none yet, gets a temporary file beside it, ".NAME.zumbrel.tmp", made exclusively
// and private (0600), written, given the earlier file's rights, synced and renamed over it, and the
// folder synced (never written in place: a hard link's other name keeps the earlier content); a
// device, pipe or terminal is written as it is, as a shell's redirection would; the process's own
// streams by name ("/dev/stdout", "/dev/fd/N"...) through their descriptors, as bash does.
//
// Every refusal is known before anything is made (open() fails with a WriteRefusal or the system's
// reason, and leaves nothing); a later failure removes the temporary file. No signal is handled: a
// process ended by one, a crash or a power cut leaves the earlier file whole and at most its
// temporary file, which the next write into that folder removes once no write holds it (each holds
// its own from its creation: locked on POSIX, open on Windows).
class AtomicFile {
public:
    // `inputs`: the files the bytes come from, which the write must not replace.
    explicit AtomicFile(std::filesystem::path target, std::vector<FileIdentity> inputs = {});
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { discard(); }

    bool open(); // decides whether the target may be written, and opens what the bytes go to
    std::FILE* file() const { return m_file.get(); }

    // Flushes, syncs and closes the file and puts it in place; on any failure the target stays as it
    // was. Then: whether the rename failed, all written (Windows: another program holds the target);
    // or whether the folder was synced, so that the new file survives a power cut.
    bool commit();
    bool placeRefused() const { return m_placeRefused; }
    bool folderSynced() const { return m_folderSynced; }

    const std::error_code& error() const { return m_error; } // why open() or commit() failed

    // For tests: asked before each step of the write, in order; an error it returns fails that step.
    void setStepCheck(StepCheck check) { m_stepCheck = std::move(check); }

private:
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
    bool m_placeRefused = false;
    bool m_folderSynced = true;
    StepCheck m_stepCheck;
};
