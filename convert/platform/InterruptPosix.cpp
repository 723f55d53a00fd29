#include "Interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A signal handler may run at any moment, also on another thread: it reads only these, which are
// never freed, moved or locked. A slot is taken by one watcher, its directory and name written, and
// only then armed. By directory and name, not by path: a path may be longer than the system takes in
// one call (a folder deeper than PATH_MAX, reached by a relative path), a name never is.
constexpr int kSlots = 4;
int g_directories[kSlots];
char g_names[kSlots][NAME_MAX + 1];
std::atomic<bool> g_armed[kSlots];
std::atomic<bool> g_taken[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only use lock-free atomics");

// SIGXFSZ: its default action ends the process as SIGTERM does, with a core dump besides.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Set while a thread defers interruptions: a signal that reaches another thread meanwhile is kept
// for the deferring thread to raise again once it is done.
std::atomic<bool> g_deferring{false};
std::atomic<int> g_pending{0};

void InstallHandler(int signal);

extern "C" void RemoveAndEnd(int signal)
{
    if (g_deferring.load()) {
        g_pending.store(signal);
        // SA_RESETHAND gave the signal its default action back; it must still wait.
        InstallHandler(signal);
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (g_armed[i].load())
            unlinkat(g_directories[i], g_names[i], 0);
    }
    // SA_RESETHAND gave the signal back its default action: raised again, it ends the process as soon
    // as this handler returns, so the caller sees the status it would have seen without the handler.
    raise(signal);
}

void InstallHandler(int signal)
{
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

void InstallHandlers()
{
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
            InstallHandler(signal);
    }
}

void EnsureHandlers()
{
    static const bool installed = (InstallHandlers(), true);
    static_cast<void>(installed);
}

// Per thread, as signal masks are: how deep the deferrals nest, and the mask to go back to.
thread_local int t_deferDepth = 0;
thread_local sigset_t t_maskBefore;

} // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& file)
{
    EnsureHandlers();
    const std::string name = file.filename().native();
    if (name.empty() || name.size() > NAME_MAX)
        return;
    const std::filesystem::path parent = file.parent_path();
#ifdef O_PATH
    // Only a place to remove the file from: a directory that may be searched but not read will do.
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int directory = open(parent.empty() ? "." : parent.c_str(), kFlags);
    if (directory < 0)
        return;
    for (int i = 0; i < kSlots; ++i) {
        bool taken = false;
        if (g_taken[i].compare_exchange_strong(taken, true)) {
            g_directories[i] = directory;
            std::memcpy(g_names[i], name.c_str(), name.size() + 1);
            g_armed[i].store(true);
            m_slot = i;
            return;
        }
    }
    close(directory);
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    if (m_slot < 0)
        return;
    g_armed[m_slot].store(false);
    close(g_directories[m_slot]);
    g_taken[m_slot].store(false);
}

DeferInterrupts::DeferInterrupts()
{
    EnsureHandlers();
    if (t_deferDepth++ > 0)
        return;
    sigset_t deferred;
    sigemptyset(&deferred);
    for (const int signal : kSignals)
        sigaddset(&deferred, signal);
    pthread_sigmask(SIG_BLOCK, &deferred, &t_maskBefore);
    g_deferring.store(true);
}

DeferInterrupts::~DeferInterrupts()
{
    if (--t_deferDepth > 0)
        return;
    g_deferring.store(false);
    // A signal blocked here is delivered as the mask goes; one taken by another thread is raised again.
    pthread_sigmask(SIG_SETMASK, &t_maskBefore, nullptr);
    if (const int pending = g_pending.exchange(0); pending != 0)
        raise(pending);
}
