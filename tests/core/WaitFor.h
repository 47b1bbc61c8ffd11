#pragma once
// Polls a condition every millisecond until it holds or the time runs out; true when it held.
#include <chrono>
#include <thread>

template <typename Fn> bool WaitFor(Fn done, int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
