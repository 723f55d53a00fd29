#include "Interrupt.h"

#include <map>
#include <string>
#include <windows.h>

namespace {

// The console's handlers run on a thread of their own, while the program goes on: the files are
// guarded by a lock rather than kept signal-safe.
SRWLOCK g_lock = SRWLOCK_INIT;
std::map<int, std::wstring> g_files;
int g_nextSlot = 0;

// Held shared while interruptions are deferred; the handler takes it exclusively, so it waits.
SRWLOCK g_deferLock = SRWLOCK_INIT;
thread_local int t_deferDepth = 0;

BOOL WINAPI RemoveAndEnd(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    AcquireSRWLockExclusive(&g_deferLock);
    AcquireSRWLockExclusive(&g_lock);
    // A file still open for writing goes once its last handle closes, which is when the process ends.
    for (const auto& [slot, file] : g_files)
        DeleteFileW(file.c_str());
    ReleaseSRWLockExclusive(&g_lock);
    // Kept until the process ends: a write must not go on after its files are gone.
    // Not handled: the next handler, in the end Windows' own, ends the process as it would have.
    return FALSE;
}

void EnsureHandler()
{
    static const bool installed = SetConsoleCtrlHandler(RemoveAndEnd, TRUE) != 0;
    static_cast<void>(installed);
}

} // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& file)
{
    EnsureHandler();
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec)
        return;
    // Made before the lock is taken: running out of memory must not leave it held.
    std::map<int, std::wstring> entry{{0, path.native()}};
    auto node = entry.extract(entry.begin());
    AcquireSRWLockExclusive(&g_lock);
    m_slot = g_nextSlot++;
    node.key() = m_slot;
    g_files.insert(std::move(node));
    ReleaseSRWLockExclusive(&g_lock);
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    if (m_slot < 0)
        return;
    AcquireSRWLockExclusive(&g_lock);
    g_files.erase(m_slot);
    ReleaseSRWLockExclusive(&g_lock);
}

DeferInterrupts::DeferInterrupts()
{
    EnsureHandler();
    if (t_deferDepth++ == 0)
        AcquireSRWLockShared(&g_deferLock);
}

DeferInterrupts::~DeferInterrupts()
{
    if (--t_deferDepth == 0)
        ReleaseSRWLockShared(&g_deferLock);
}
