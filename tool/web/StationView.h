// StationView: what the station's page shows, as the watch leaves it after each record and event:
// the group's state, each animal, the water's values, the latched alarm; and the events as they
// happen, numbered, for the clients of the live stream. Written on the watch's thread, read by the
// web server's.
#pragma once

#include "analysis/Timestamp.h"
#include "tool/watch/Watch.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class StationView : public WatchObserver {
public:
    // capture: the followed capture's name as the page shows it; acknowledging: a token file was given.
    StationView(std::string capture, bool acknowledging);

    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour, bool live) override;
    void OnAnalysis(const BehaviourEvent& event) override;
    void OnWatchEvent(const WatchEvent& event) override;
    void OnLatch(const std::optional<LatchedAlarm>& latched) override;

    // The status as one JSON object (the page's /api/status).
    std::string StatusJson();
    // The last record's time as the rows write it, "" before the first or when it has none.
    std::string LastRecordTime();
    // How many records have come: what the history's answers are as fresh as.
    std::uint64_t Records();

    struct Numbered {
        std::uint64_t id;
        std::string json;
    };
    // What a client of the stream is sent next: the status when it changed since `statusSeen`
    // (not before `statusDue`, so that a fast reading sends the latest and not every one), and the
    // events after `afterEvent` (those still kept). Waits until there is something, the deadline
    // passes or Close() is called.
    struct Update {
        std::optional<std::string> status;
        std::vector<Numbered> events;
        std::uint64_t statusVersion = 0;
        bool missed = false;  // events after `afterEvent` were no longer kept
        bool closed = false;
    };
    Update Next(std::uint64_t statusSeen, std::chrono::steady_clock::time_point statusDue, std::uint64_t afterEvent,
                std::chrono::steady_clock::time_point deadline);
    // The number of the last event so far: where a new client starts.
    std::uint64_t LastEventId();
    // Ends every wait: the server stops.
    void Close();

private:
    struct Closure {
        std::string start;
        std::string end;  // "" while it lasts
        std::string duration;
    };
    struct Clam {
        std::optional<double> opening;
        ValveState valve = ValveState::Unknown;
        const char* health = "healthy";
        std::optional<Closure> lastClosure;
    };
    struct Snapshot {
        bool any = false;
        std::uint64_t line = 0;
        std::optional<Timestamp> time;  // written out only when asked for, not at every record
        std::string text;
        std::string received;
        std::array<std::optional<float>, kWaterChannelCount> water{};
        std::array<Clam, kClamCount> clams{};
        bool alarm = false;
        bool undetermined = true;
        int healthy = 0;
        int closed = 0;
        int needed = 0;
        std::string alarmSince;
        std::uint16_t alarmAnimals = 0;
        std::string silentSince;  // "" while lines come
        bool silent = false;
        std::optional<LatchedAlarm> latch;
    };
    // With m_lock held. A change of the status wakes only the clients that have sent the one before;
    // those held back until their next status is due wait for events alone.
    void Changed();

    const std::string m_capture;
    const bool m_acknowledging;
    std::mutex m_lock;
    std::condition_variable m_changed;   // the status or the events
    std::condition_variable m_newEvent;  // the events, or the close
    Snapshot m_now;
    std::uint64_t m_version = 1;
    std::uint64_t m_records = 0;
    std::uint64_t m_builtVersion = 0;
    std::string m_built;
    std::deque<Numbered> m_events;
    std::uint64_t m_lastId = 0;
    bool m_closed = false;
};
