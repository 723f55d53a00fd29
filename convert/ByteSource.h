#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

// Where the reader's bytes come from: an open file, or bytes already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`. Returns the count, 0 at the end, -1 on an error.
    virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
    // The total size when it is known in advance, so storage can be sized once.
    virtual std::optional<std::uint64_t> sizeHint() const { return std::nullopt; }
};

// Reads an open file from its current position. Does not own the file.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : m_file(file) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override;
    std::optional<std::uint64_t> sizeHint() const override;

private:
    std::FILE* m_file;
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
