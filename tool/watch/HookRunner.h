// HookRunner: runs the operator's command for alarm events on a thread of its own, one after
// another in the order they came, so that a slow or hanging command never holds up the watch.
// What each run did that the operator should know (a failure, a time-out, its output) is said
// through `report`, one line at a time.
#pragma once

#include "tool/watch/WatchEvent.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class HookRunner {
public:
    static constexpr std::size_t kKeptOutput = 4096;
    static constexpr std::size_t kMaxWaiting = 64;

    HookRunner(std::string command, std::chrono::milliseconds timeout, std::function<void(const std::string&)> report);
    // Waits for the run in progress and those waiting, each within its time-out.
    ~HookRunner();
    HookRunner(const HookRunner&) = delete;
    HookRunner& operator=(const HookRunner&) = delete;

    void Run(const WatchEvent& event);

private:
    void Work();
    void RunOne(const WatchEvent& event);

    std::string m_command;
    std::chrono::milliseconds m_timeout;
    std::function<void(const std::string&)> m_report;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<WatchEvent> m_waiting;
    bool m_stopping = false;
    std::thread m_worker;
};
