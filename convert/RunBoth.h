#pragma once

#include <exception>
#include <system_error>
#include <thread>

// Runs `second` on another thread while `first` runs on this one, and returns when both are done.
// Where no thread can be started (a process short of memory), both run here, one after the other.
// An exception from either is passed on; the other finishes first.
template <class First, class Second> void RunBoth(First&& first, Second&& second)
{
    std::exception_ptr secondFailed;
    std::jthread worker;
    try {
        worker = std::jthread([&] {
            try {
                second();
            } catch (...) {
                secondFailed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    first();
    worker.join();
    if (secondFailed)
        std::rethrow_exception(secondFailed);
}
