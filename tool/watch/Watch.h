// The watch itself: follows a capture while the monitor writes it, runs the analysis that `events`
// runs on what arrives, and hands each event to the console, the operator's command and the broker.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "tool/platform/Console.h"
#include "tool/watch/AlarmLatch.h"
#include "tool/watch/AlarmTracker.h"
#include "tool/watch/CaptureSource.h"
#include "tool/watch/Heartbeat.h"
#include "tool/watch/HookRunner.h"
#include "tool/watch/WatchSettings.h"
#include "tool/watch/WatchState.h"
#include "tool/watch/WatchStatus.h"
#ifdef CLAMTOOL_MQTT
#include "tool/watch/MqttPublisher.h"
#endif
#ifdef CLAMTOOL_STORE
#include "tool/watch/WatchStore.h"
#endif

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a view of the station (its page) is told, on the watch's thread.
class WatchObserver {
public:
    // live: the line came while watched (not from what the capture held at the start).
    virtual void OnRecord(const CaptureRecord& record, const Behaviour& behaviour, bool live) = 0;
    // Every event of the analysis, as it comes (before the console prints it).
    virtual void OnAnalysis(const BehaviourEvent& event) = 0;
    // Every event, as the console prints it.
    virtual void OnWatchEvent(const WatchEvent& event) = 0;
    virtual void OnLatch(const std::optional<LatchedAlarm>& latched) = 0;

protected:
    ~WatchObserver() = default;
};

class Watch : public FollowerListener, private AnalysisListener {
public:
    using Clock = std::chrono::steady_clock;

    // observer: told of every record and event; none for the watch alone.
    explicit Watch(const WatchSettings& settings, WatchObserver* observer = nullptr);
    // Until a stop is requested (Ctrl-C, SIGTERM) or standard input ends; the exit status (1 when
    // standard input could not be read).
    int Run();

    void OnBytes(const char* data, std::size_t size, bool live) override;
    void OnNewAcquisition() override;
    void OnNotice(const std::string& message) override { m_console.Error(message); }

    // From any thread: runs `request` on the watch's thread at its next turn.
    void Post(std::function<void()> request);
    // Acknowledges the latched group alarm in the name of `by`, and tells the outlets; what was
    // acknowledged, nothing when nothing was latched or it was acknowledged already.
    std::optional<LatchedAlarm> Acknowledge(const std::string& by);

private:
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent& event) override;

    bool Chosen(const std::string& name, int clam) const { return m_options.chosen.count(Choice(name, clam != 0)) != 0; }
    void Print(const WatchEvent& event);
    void Emit(const WatchEvent& event, bool live);
    void Deliver(const WatchEvent& event);
    void EndBacklog();
    bool StillStands(const StateAlarm& said, bool sameAcquisition);
    void SaveState();
    // state: nullptr for ok or alarm as it stands.
    void PublishStatus(bool force, const char* state = nullptr);
    Clock::time_point NextDeadline() const;
    void Latch(const BehaviourEvent& event);
    void RunRequests();

    const WatchSettings& m_options;
    WatchObserver* m_observer;
    Console m_console;
    std::unique_ptr<CaptureSource> m_source;
    CaptureAnalysis m_analysis;
    Heartbeat m_heartbeat;
    AlarmTracker m_tracker;
    AlarmLatch m_latch;
    std::unique_ptr<HookRunner> m_hook;
#ifdef CLAMTOOL_MQTT
    std::unique_ptr<MqttPublisher> m_mqtt;
#endif
#ifdef CLAMTOOL_STORE
    std::unique_ptr<WatchStore> m_store;
#endif
    // What the state said the outlets were told, until the backlog tells what became of it.
    std::optional<WatchState> m_said;
    AcquisitionMark m_mark;
    std::string m_stateProblem;
    // What the backlog raised and still stands, and the ends it holds of what the state said: handed
    // on once it has been read.
    std::map<std::string, WatchEvent> m_backlogStanding;
    std::map<std::string, WatchEvent> m_backlogEnds;
    bool m_backlogEnded = false;
    bool m_feedingLive = false;  // what is being fed was written while watched
    Clock::time_point m_fedAt;
    Clock::time_point m_silentSince;
    StationStatus m_status;  // its alarms filled in when published
    Clock::time_point m_lastStatus{};
    bool m_statusChanged = true;
    std::mutex m_requestsLock;
    std::vector<std::function<void()>> m_requests;
};

