#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

// Where the reader's bytes come from: an open file, or bytes already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`. Returns the count, 0 at the end, -1 on an error.
    virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
    // The total size when it is known in advance, so storage can be sized once.
    virtual std::optional<std::uint64_t> sizeHint() const { return std::nullopt; }
    // Why the last read returned -1, as the system said it (a folder, an I/O error, a descriptor
    // that would block); an I/O error where the source has no word of its own.
    virtual std::error_code error() const { return std::make_error_code(std::errc::io_error); }
};

// Reads an open file from its current position. Does not own the file.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : m_file(file) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override;
    std::optional<std::uint64_t> sizeHint() const override;
    std::error_code error() const override { return m_error; }

private:
    std::FILE* m_file;
    std::error_code m_error;
};

// Reads bytes held in memory. Does not own them.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override;
    std::optional<std::uint64_t> sizeHint() const override { return m_bytes.size(); }

private:
    std::string_view m_bytes;
};
