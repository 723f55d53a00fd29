#pragma once

#include <cstdio>
#include <filesystem>

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything was written, flushed and closed. Until then
// an earlier target stays as it was, and a failure leaves no temporary file behind.
//
// A target that exists and is not a regular file (a device, a pipe) is written in place instead,
// never replaced. A symbolic link is followed, so the file it points to is replaced, not the link.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the file to write into. Returns false when the target cannot be created or replaced:
    // its directory cannot be written to, or an existing target cannot be written.
    bool open();
    std::FILE* file() const { return m_file; }

    // Flushes and closes the file and puts it in place. Returns false on any failure; the target
    // then stays as it was.
    bool commit();

private:
    bool closeFile();
    void discardTemporary();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty when writing in place
    std::FILE* m_file = nullptr;
};
