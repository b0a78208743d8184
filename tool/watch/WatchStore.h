// The followed capture's lines and its events into the station store as they arrive: complete
// lines only, in a transaction at least every second, each episode brought to its latest phase.
// While another program writes the store (an import), what arrives waits in memory, and the watch
// goes on.
// A watch started again after being killed finds the capture in the store by its bytes and goes
// on where the store ends: no line twice, none left out.
#pragma once

#include "analysis/BehaviourEvent.h"
#include "station/CaptureAppender.h"
#include "station/StationStore.h"
#include "tool/commands/StoreEvents.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class WatchStore
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kCommitInterval{1000};
    // What may wait for a store that another program keeps writing.
    static constexpr std::size_t kMaxWaiting = 64 * 1024 * 1024;

    // Opens (or makes) the store: an IoError when it cannot be used. Problems later are told to
    // `notice`, and the store then keeps what was committed.
    WatchStore(const std::string& path, const std::string& capture, const TimeSettings& time,
               std::function<void(const std::string&)> notice);
    ~WatchStore();
    WatchStore(const WatchStore&) = delete;
    WatchStore& operator=(const WatchStore&) = delete;

    // Each line's record comes from the watch's analysis before the bytes that end it.
    void Record(const CaptureRecord& record);
    void Bytes(const char* data, std::size_t size);
    void Event(const BehaviourEvent& event);
    // What follows is another capture.
    void NewAcquisition();
    // Commits what has arrived once a second has passed since the last commit (at once: `now`).
    void Tick(bool now = false);
    // When Tick next has something to commit; never while nothing waits.
    Clock::time_point NextCommit() const
    {
        return m_failed || (!m_open && m_waiting.empty()) ? Clock::time_point::max() : m_committed + kCommitInterval;
    }

private:
    template <class Step>
    void Guarded(Step step);
    // Begins a transaction, waiting for another writer (`wait`) or not; whether it began.
    bool Open(bool wait);

    std::unique_ptr<StationStore> m_store;
    std::string m_capture;
    TimeSettings m_time;
    std::function<void(const std::string&)> m_notice;
    std::unique_ptr<CaptureAppender> m_appender;
    // Until they are committed with the lines they came from.
    std::map<std::tuple<std::uint64_t, std::string, int>, StoredEvent> m_events;
    std::vector<std::uint8_t> m_waiting;
    bool m_open = false;
    bool m_busy = false;
    bool m_failed = false;
    Clock::time_point m_committed = Clock::now();
};
