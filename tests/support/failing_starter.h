#pragma once
// A thread starter that fails the way a process at its thread limit does.
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "core/thread_start.h"

namespace kelvane::test {

// Lets `allowed` threads start, then throws std::system_error (EAGAIN).
inline ThreadStarter FailingAfter(unsigned allowed) {
    auto started = std::make_shared<std::atomic<unsigned>>(0);
    return [started, allowed](std::function<void()> body) {
        if (started->fetch_add(1) >= allowed)
            throw std::system_error(EAGAIN, std::generic_category(), "thread");
        return std::thread(std::move(body));
    };
}

}  // namespace kelvane::test
