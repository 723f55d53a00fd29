#include "OpenFile.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code LastError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

} // namespace

std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec)
{
    return std::filesystem::status(path, ec);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    ec = file != nullptr ? std::error_code() : LastError();
    return file;
}

std::error_code CheckWritable(const std::filesystem::path& path)
{
    // Without O_NONBLOCK a pipe put there meanwhile would wait for a reader.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    close(fd);
    return {};
}

std::FILE* CreateNewFile(const std::filesystem::path& path, std::error_code& ec)
{
    // glibc's "x": O_CREAT | O_EXCL, which also refuses a symbolic link by that name.
    return OpenFile(path, "wbx", ec);
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    std::filesystem::rename(from, to, ec);
    return !ec;
}

std::FILE* OpenDuplicate(int descriptor, std::error_code& ec)
{
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (duplicate < 0) {
        ec = LastError();
        return nullptr;
    }
    // "w" on a descriptor neither truncates nor moves it, nor changes how it was opened.
    errno = 0;
    std::FILE* file = fdopen(duplicate, "wb");
    if (file == nullptr) {
        ec = LastError();
        close(duplicate);
        return nullptr;
    }
    ec.clear();
    return file;
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes it, with the reason when closing reports a failed write.
    std::error_code close_()
    {
        const int fd = m_fd;
        m_fd = -1;
        errno = 0;
        return ::close(fd) != 0 ? LastError() : std::error_code();
    }

private:
    int m_fd;
};

bool SyncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EROFS;
}

std::error_code Step(const StepCheck& check, WriteStep step)
{
    return check ? check(step) : std::error_code();
}

// Room for `size` bytes in `fd`, without changing a byte or its length. A file system that cannot
// reserve is written without: a failure part way then keeps the new content in the temporary file.
std::error_code Reserve(int fd, off_t size)
{
    if (size == 0)
        return {};
#ifdef __linux__
    int result = 0;
    do {
        errno = 0;
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return LastError();
#else
    static_cast<void>(fd);
#endif
    return {};
}

} // namespace

std::error_code OverwriteWith(const std::filesystem::path& from, const std::filesystem::path& to, bool& changed,
                              const StepCheck& check)
{
    changed = false;
    Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return LastError();
    // Without O_TRUNC: nothing of the earlier content goes before the room for the new one is there.
    // With O_CREAT, as a write to a named file is opened, so the system's protections of shared
    // folders apply as they would to any other program's.
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return LastError();
    struct stat source {};
    if (fstat(in.get(), &source) != 0)
        return LastError();
    const off_t size = source.st_size;
    std::error_code error = Step(check, WriteStep::Reserve);
    if (!error)
        error = Reserve(out.get(), size);
    if (error)
        return error;

    std::vector<char> buffer(256 * 1024);
    off_t offset = 0;
    while (offset < size) {
        const ssize_t got = pread(in.get(), buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? std::make_error_code(std::errc::io_error) : LastError();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                pwrite(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put == 0 ? std::make_error_code(std::errc::no_space_on_device) : LastError();
            changed = true;
            done += put;
        }
        if (offset == 0) {
            if (std::error_code failed = Step(check, WriteStep::Overwrite))
                return failed;
        }
        offset += got;
    }
    if (std::error_code failed = Step(check, WriteStep::Cut))
        return failed;
    changed = true;
    if (ftruncate(out.get(), size) != 0)
        return LastError();
    if (std::error_code failed = Step(check, WriteStep::SyncTarget))
        return failed;
    if (fsync(out.get()) != 0 && !SyncUnsupported(errno))
        return LastError();
    return out.close_();
}
