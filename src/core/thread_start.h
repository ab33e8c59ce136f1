#pragma once
// Starting a thread, through a seam: tests hand in a starter that fails the
// way a process at its thread limit does (std::system_error, EAGAIN).
#include <functional>
#include <thread>

namespace kelvane {

// Starts a thread running body, or throws std::system_error. Empty: std::thread.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

inline std::thread StartThread(const ThreadStarter& starter, std::function<void()> body) {
    return starter ? starter(std::move(body)) : std::thread(std::move(body));
}

}  // namespace kelvane
