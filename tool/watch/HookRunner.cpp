/*
 * Queues events under m_lock and hands them to one worker thread, which runs the command for each
 * and turns its outcome into report lines. Run only appends and signals, so its caller does not
 * wait for a command. The destructor sets m_stopping and joins; the worker leaves once the queue
 * is empty.
 */
#include "tool/watch/HookRunner.h"

#include "tool/platform/HookProcess.h"

#include <cstdio>

// m_worker is declared last, so the thread starts only after the lock, the condition and the queue
// it uses exist.
HookRunner::HookRunner(std::string command, std::chrono::milliseconds timeout,
                       std::function<void(const std::string&)> report)
    : m_command(std::move(command)), m_timeout(timeout), m_report(std::move(report)), m_worker([this] { Work(); })
{
}

HookRunner::~HookRunner()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void HookRunner::Run(const WatchEvent& event)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_waiting.size() >= kMaxWaiting) {
            // Called on the caller's thread with m_lock held, while RunOne reports from the
            // worker: `report` must cope with both threads and must not call Run.
            m_report("hook: " + std::to_string(m_waiting.size()) + " runs are waiting; not run for: " + event.text);
            return;
        }
        m_waiting.push_back(event);
    }
    m_wake.notify_all();
}

void HookRunner::Work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stopping || !m_waiting.empty(); });
        // Stopping alone does not end the loop: events still queued are run first.
        if (m_waiting.empty())
            return;
        const WatchEvent event = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Released while the command runs, so that Run can go on queueing.
        hold.unlock();
        RunOne(event);
        hold.lock();
    }
}

void HookRunner::RunOne(const WatchEvent& event)
{
    const HookOutcome outcome = RunHook(m_command, event.fields, event.json + "\n", m_timeout, kKeptOutput);
    const std::string what = "hook for \"" + event.text + "\"";
    std::size_t start = 0;
    // Output "a\r\nb" gives the lines a and b: the last needs no newline, and a final newline adds
    // no empty line.
    while (start < outcome.output.size()) {
        std::size_t end = outcome.output.find('\n', start);
        if (end == std::string::npos)
            end = outcome.output.size();
        std::string line = outcome.output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_report("hook: " + line);
        start = end + 1;
    }
    if (outcome.outputBytes > outcome.output.size())
        m_report(what + " wrote " + std::to_string(outcome.outputBytes) + " bytes of output; the first " +
                 std::to_string(outcome.output.size()) + " are shown");
    switch (outcome.end) {
    case HookOutcome::End::NotStarted: m_report(what + " could not be started: " + outcome.error); break;
    case HookOutcome::End::TimedOut:
    {
        char seconds[32];
        // %g writes 1500 ms as 1.5 and 10000 ms as 10.
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(m_timeout.count()) / 1000.0);
        m_report(what + " did not end within " + seconds + " s and was ended");
    }
        break;
    case HookOutcome::End::Signalled:
        m_report(what + " was ended by signal " + std::to_string(outcome.code));
        break;
    case HookOutcome::End::Exited:
        if (outcome.code == CommandNotFoundStatus())
            m_report(what + " failed: the shell found no such command (exit status " + std::to_string(outcome.code) + ")");
        else if (outcome.code != 0)
            m_report(what + " failed with exit status " + std::to_string(outcome.code));
        break;
    }
}
