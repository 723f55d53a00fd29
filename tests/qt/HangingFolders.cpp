/*
 * Puts wrappers around the C library's path lookups so that names at or below one folder seem to
 * hang. Each wrapper first asks proceed(), which passes other names on, fails a matching lookup on
 * the main thread with ETIMEDOUT, and blocks one on another thread until the folder is let go.
 * Constructing a HangingFolders sets the prefix that arms this; destroying it clears the prefix
 * and waits for the blocked threads to leave. Both sides share a single State under its mutex, so
 * only one object can be in force at a time.
 */
#include "HangingFolders.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string prefix; // empty while no HangingFolders lives
    std::vector<std::string> onMainThread;
    // Counts lookups blocked since the last construction and does not fall on release, whereas
    // `holding` counts the threads still waiting now.
    int held = 0;
    int holding = 0;
};

State& state()
{
    static State* s = new State; // never destroyed: lookups may come while the program ends
    return *s;
}

// Whether a lookup of `name` (relative to `dirFd`) may go on to the C library: false, with errno
// set, when it is one of the hanging names looked up on the main thread. Held while the folders hang.
bool proceed(int dirFd, const char* name)
{
    if (!name)
        return true;
    State& s = state();
    std::unique_lock lock(s.mutex);
    // An empty prefix must leave here, since the comparison below would match every absolute path.
    // A name relative to another directory descriptor passes, as its full path is not worked out.
    if (s.prefix.empty() || (name[0] != '/' && dirFd != AT_FDCWD))
        return true;
    std::string full = name;
    if (name[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return true;
        full = std::string(cwd) + "/" + name;
    }
    // The match is on text and ends at a path separator: with prefix /tmp/x/share, /tmp/x/share/a
    // hangs but /tmp/x/shared does not.
    if (full.compare(0, s.prefix.size(), s.prefix) != 0 ||
        (full.size() > s.prefix.size() && full[s.prefix.size()] != '/'))
        return true;
    // On Linux only the main thread's id equals the process id.
    if (gettid() == getpid()) {
        s.onMainThread.push_back(full);
        errno = ETIMEDOUT;
        return false;
    }
    ++s.held;
    ++s.holding;
    const std::string held = s.prefix;
    // Waiting releases the mutex, so other lookups and the destructor can get in.
    s.changed.wait(lock, [&] { return s.prefix != held; });
    --s.holding;
    // The destructor waits on the same condition variable for `holding` to reach zero.
    s.changed.notify_all();
    return true;
}

template <typename Function> Function real(const char* name)
{
    // RTLD_NEXT searches past this object; a plain call by name would come back to the wrapper and
    // recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int stat(const char* path, struct stat* buf)
{
    static auto next = real<int (*)(const char*, struct stat*)>("stat");
    return proceed(AT_FDCWD, path) ? next(path, buf) : -1;
}

int lstat(const char* path, struct stat* buf)
{
    static auto next = real<int (*)(const char*, struct stat*)>("lstat");
    return proceed(AT_FDCWD, path) ? next(path, buf) : -1;
}

int stat64(const char* path, struct stat64* buf)
{
    static auto next = real<int (*)(const char*, struct stat64*)>("stat64");
    return proceed(AT_FDCWD, path) ? next(path, buf) : -1;
}

int lstat64(const char* path, struct stat64* buf)
{
    static auto next = real<int (*)(const char*, struct stat64*)>("lstat64");
    return proceed(AT_FDCWD, path) ? next(path, buf) : -1;
}

int fstatat(int dirFd, const char* path, struct stat* buf, int flags)
{
    static auto next = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return proceed(dirFd, path) ? next(dirFd, path, buf, flags) : -1;
}

int fstatat64(int dirFd, const char* path, struct stat64* buf, int flags)
{
    static auto next = real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return proceed(dirFd, path) ? next(dirFd, path, buf, flags) : -1;
}

int statx(int dirFd, const char* path, int flags, unsigned int mask, struct statx* buf)
{
    static auto next = real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return proceed(dirFd, path) ? next(dirFd, path, flags, mask, buf) : -1;
}

int access(const char* path, int mode)
{
    static auto next = real<int (*)(const char*, int)>("access");
    return proceed(AT_FDCWD, path) ? next(path, mode) : -1;
}

int faccessat(int dirFd, const char* path, int mode, int flags)
{
    static auto next = real<int (*)(int, const char*, int, int)>("faccessat");
    return proceed(dirFd, path) ? next(dirFd, path, mode, flags) : -1;
}

DIR* opendir(const char* path)
{
    static auto next = real<DIR* (*)(const char*)>("opendir");
    return proceed(AT_FDCWD, path) ? next(path) : nullptr;
}

} // extern "C"

HangingFolders::HangingFolders()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.prefix = path().toStdString();
    s.onMainThread.clear();
    s.held = 0;
}

HangingFolders::~HangingFolders()
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    // Cleared before the notification, because waiters recheck the prefix on waking. It is also
    // empty by the time m_dir is destroyed, after this body, so lookups made in that cleanup pass
    // through.
    s.prefix.clear();
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.holding == 0; });
}

// A folder inside the temporary one, so that a dialog listing the folder of temporary folders looks
// up only the temporary folder, which answers.
QString HangingFolders::path() const
{
    return m_dir.filePath(QStringLiteral("share"));
}

QStringList HangingFolders::lookupsOnMainThread() const
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    QStringList names;
    for (const std::string& name : s.onMainThread)
        names.append(QString::fromStdString(name));
    return names;
}

int HangingFolders::lookupsHeld() const
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.held;
}
