#include "Interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// A signal handler may run at any moment, also on another thread: it reads only these, which are
// never freed, moved or locked. A slot is taken by one watcher, its path written, and only then armed.
constexpr int kSlots = 4;
char g_paths[kSlots][PATH_MAX];
std::atomic<bool> g_armed[kSlots];
std::atomic<bool> g_taken[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only use lock-free atomics");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveAndEnd(int signal)
{
    for (int i = 0; i < kSlots; ++i) {
        if (g_armed[i].load())
            unlink(g_paths[i]);
    }
    // SA_RESETHAND gave the signal back its default action: raised again, it ends the process as soon
    // as this handler returns, so the caller sees the status it would have seen without the handler.
    raise(signal);
}

void InstallHandlers()
{
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& file)
{
    static const bool installed = (InstallHandlers(), true);
    static_cast<void>(installed);
    std::error_code ec;
    const std::string path = std::filesystem::absolute(file, ec).native();
    if (ec || path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < kSlots; ++i) {
        bool taken = false;
        if (g_taken[i].compare_exchange_strong(taken, true)) {
            std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
            g_armed[i].store(true);
            m_slot = i;
            return;
        }
    }
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    if (m_slot < 0)
        return;
    g_armed[m_slot].store(false);
    g_taken[m_slot].store(false);
}
