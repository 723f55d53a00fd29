#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for a network share that stopped answering: while one lives, every lookup of a name
// below path() (stat, statx, access, opendir...) blocks until it ends, on any thread but the main
// one, the window's. There the lookup is noted and fails at once, as a share that answers at last
// with a time-out, so that a test of a window that waits on it fails rather than hangs. Linked into a
// test program, it takes the place of the C library's functions for the whole program.
class HangingFolders {
public:
    HangingFolders();
    // Lets every held lookup go on and waits until none is held.
    ~HangingFolders();

    HangingFolders(const HangingFolders&) = delete;
    HangingFolders& operator=(const HangingFolders&) = delete;

    QString path() const;
    // The names looked up on the main thread.
    QStringList lookupsOnMainThread() const;
    // How many lookups have been held on other threads.
    int lookupsHeld() const;

private:
    QTemporaryDir m_dir;
};
