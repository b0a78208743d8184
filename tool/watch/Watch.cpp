#include "tool/watch/Watch.h"

#include "analysis/Timestamp.h"
#include "tool/formats/EventText.h"
#include "tool/platform/Files.h"
#include "tool/platform/StopSignal.h"
#include "tool/platform/WallClock.h"
#include "tool/watch/EventConversion.h"
#include "tool/watch/Follower.h"
#include "tool/watch/StreamFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStatusInterval{1000};

std::string Seconds(milliseconds duration)
{
    // In tenths of a second, as an operator reads them.
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(static_cast<double>(duration.count()) / 100.0) / 10.0);
    return text;
}

// The machine's steady clock at a time the watch wrote (the start of a silence), now if unreadable.
std::chrono::steady_clock::time_point SteadyAt(const std::string& written)
{
    const auto now = std::chrono::steady_clock::now();
    const std::optional<Timestamp> time = ParseTimestamp(written);
    if (!time)
        return now;
    const double ago =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - time->Instant();
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(std::max(0.0, ago)));
}

std::unique_ptr<CaptureSource> Follow(const std::string& capture, FollowerListener& listener)
{
    if (capture == "-")
        return std::make_unique<StreamFollower>(capture, listener);
    return std::make_unique<Follower>(capture, listener);
}

}  // namespace

Watch::Watch(const WatchSettings& options, WatchObserver* observer)
    : m_options(options),
      m_observer(observer),
      m_console("clamtool " + options.command + ": "),
      m_source(Follow(options.capture, *this)),
      m_analysis(options.analysis, *this),
      m_heartbeat(options.stale, Clock::now()),
      m_tracker(options.repeat)
{
    m_heartbeat.SetPeriod(options.period);
    if (!options.onAlarm.empty())
        m_hook = std::make_unique<HookRunner>(options.onAlarm, options.hookTimeout,
                                              [this](const std::string& line) { m_console.Error(line); });
#ifdef CLAMTOOL_MQTT
    if (!options.mqttHost.empty())
        m_mqtt = std::make_unique<MqttPublisher>(
            MqttPublisher::Settings{options.mqttHost, options.mqttPort, options.topic, OfflineWill()},
            [this](const std::string& line) { m_console.Error(line); });
#endif
#ifdef CLAMTOOL_STORE
    if (!options.db.empty())
        m_store = std::make_unique<WatchStore>(options.db, options.capture, options.analysis.time,
                                               [this](const std::string& line) { m_console.Error(line); });
#endif
    const StateRead read = options.statePath.empty() ? StateRead() : ReadWatchState(options.statePath, IsEventName);
    if (!read.problem.empty())
        m_console.Error(read.problem + "; it is ignored");
    m_said = read.state;
    if (m_said && m_said->latch)
        m_latch.Restore(*m_said->latch);
    // Until the backlog has been read, what the outlets were told stands: nothing raises it again.
    if (m_said)
        for (const StateAlarm& said : m_said->alarms)
            m_tracker.Restore(RaisedBefore(said, options.capture), Clock::now());
}

void Watch::OnBytes(const char* data, std::size_t size, bool live)
{
    if (live)
        EndBacklog();
    m_mark.Add(data, size);
    m_feedingLive = live;
    m_fedAt = Clock::now();
    // Live bytes carry when they arrived: the clock of records whose lines give no time.
    const std::optional<double> arrival =
        live ? std::optional<double>(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count())
             : std::nullopt;
    m_analysis.Feed(reinterpret_cast<const std::uint8_t*>(data), size, arrival);
#ifdef CLAMTOOL_STORE
    if (m_store)
        m_store->Bytes(data, size);
#endif
}

void Watch::OnRecord(const CaptureRecord& record, const Behaviour& behaviour)
{
#ifdef CLAMTOOL_STORE
    if (m_store)
        m_store->Record(record);
#endif
    if (const std::optional<double> period = m_analysis.Reader().Clock().Period())
        m_heartbeat.SetPeriod(milliseconds(static_cast<long long>(std::llround(*period * 1000.0))));
    m_status.lastLineTime = LocalTimeText(std::chrono::system_clock::now());
    m_status.recordTime = record.time ? FormatTimestamp(*record.time) : std::string();
    m_status.recordLine = record.line;
    m_statusChanged = true;
    if (m_observer)
        m_observer->OnRecord(record, behaviour, m_feedingLive);
    if (m_heartbeat.Standing()) {
        const std::string silence = Seconds(std::chrono::duration_cast<milliseconds>(m_fedAt - m_silentSince));
        m_heartbeat.Line(m_fedAt);
        Emit(Changing(WatchSays(kNoData, "end", m_options.capture, 0, "", 0, silence), Change::Cleared, true, "", 0),
             true);
    } else {
        m_heartbeat.Line(m_fedAt);
    }
}

void Watch::OnEvent(const BehaviourEvent& event)
{
    if (!IsEventRow(event))
        return;
#ifdef CLAMTOOL_STORE
    if (m_store)
        m_store->Event(event);
#endif
    if (m_observer)
        m_observer->OnAnalysis(event);
    if (event.kind == EventKind::GroupAlarm)
        Latch(event);
    // What still stands where standard input ended is told; it neither rises nor clears anything.
    if (event.phase == EventPhase::Ongoing)
        Print(FromAnalysis(event, m_options.capture));
    else
        Emit(FromAnalysis(event, m_options.capture), m_feedingLive);
}

// A new acquisition starts the analysis afresh; what stood in the old one ends with it. The
// station's silence is not the acquisition's: it ends with the next line.
void Watch::OnNewAcquisition()
{
    EndBacklog();
#ifdef CLAMTOOL_STORE
    if (m_store)
        m_store->NewAcquisition();
#endif
    m_analysis.Restart();
    m_mark.Reset();
    m_status.recordLine = 0;
    m_status.recordTime.clear();
    for (const WatchEvent& raised : m_tracker.StandingEvents()) {
        if (raised.Key() == kNoData)
            continue;
        const WatchEvent end = EndOf(raised, m_options.capture);
        Print(end);
        Deliver(end);
    }
    Emit(WatchSays(kNewAcquisition, "begin", m_options.capture), true);
    SaveState();
}

void Watch::Print(const WatchEvent& event)
{
    const EventForm form = m_options.json ? EventForm::Json : EventForm::Csv;
    m_console.Out((m_options.json ? event.json : event.text) + EventLineEnd(form));
    if (m_observer)
        m_observer->OnWatchEvent(event);
}

// The group alarm stays latched after it clears, until acknowledged.
void Watch::Latch(const BehaviourEvent& event)
{
    bool changed = false;
    if (event.phase == EventPhase::Begin)
        changed = m_latch.Raise(MomentTime(event.start), event.start.line, event.animals);
    else if (event.phase == EventPhase::End)
        changed = m_latch.Clear(MomentTime(event.start), event.start.line, MomentTime(event.end));
    if (!changed)
        return;
    if (m_observer)
        m_observer->OnLatch(m_latch.Latched());
    SaveState();
}

void Watch::Post(std::function<void()> request)
{
    {
        const std::lock_guard<std::mutex> hold(m_requestsLock);
        m_requests.push_back(std::move(request));
    }
    m_source->Wake();
}

void Watch::RunRequests()
{
    std::vector<std::function<void()>> requests;
    {
        const std::lock_guard<std::mutex> hold(m_requestsLock);
        requests.swap(m_requests);
    }
    for (const std::function<void()>& request : requests)
        request();
}

std::optional<LatchedAlarm> Watch::Acknowledge(const std::string& by)
{
    if (!m_latch.Acknowledge(by, LocalTimeText(std::chrono::system_clock::now())))
        return std::nullopt;
    const LatchedAlarm& latched = *m_latch.Latched();
    const WatchEvent event = WithField(WatchSays(kAcknowledged, nullptr, m_options.capture, 0, latched.start,
                                                 latched.startLine),
                                       "by", by);
    Print(event);
    if (Chosen(event.name, 0))
        Deliver(event);
    if (m_observer)
        m_observer->OnLatch(m_latch.Latched());
    SaveState();
    return latched;
}

// Every event is printed; the outlets get the chosen ones that happen while watched, and what
// still stands once the backlog has been read.
void Watch::Emit(const WatchEvent& event, bool live)
{
    Print(event);
    if (live) {
        if (Chosen(event.name, event.clam))
            Deliver(event);
        return;
    }
    const std::string key = event.Key();
    if (event.change == Change::Cleared && m_said)
        for (const StateAlarm& said : m_said->alarms)
            if (AlarmKey(said.name, said.clam) == key && said.startLine == event.startLine)
                m_backlogEnds[key] = event;
    if (!Chosen(event.name, event.clam) || event.change == Change::Once)
        return;
    if (event.change == Change::Raised)
        m_backlogStanding[key] = event;
    else
        m_backlogStanding.erase(key);
}

void Watch::Deliver(const WatchEvent& event)
{
    if (!m_tracker.Admit(event, Clock::now()))
        return;
#ifdef CLAMTOOL_MQTT
    if (m_mqtt)
        m_mqtt->Event(event.json);
#endif
    if (m_hook)
        m_hook->Run(event);
    // Kept after the outlets have it: a watch killed in between says it again rather than never.
    if (event.change != Change::Once) {
        m_statusChanged = true;
        SaveState();
    }
}

// The backlog has been read (or its reading ends with a new acquisition): what the state said the
// outlets were told either still stands, or it gets its end, the backlog's own when it holds one;
// what the backlog raised that the outlets were not told of is told now.
void Watch::EndBacklog()
{
    if (m_backlogEnded)
        return;
    m_backlogEnded = true;
    if (m_said) {
        const bool sameAcquisition = m_mark.Continues(m_said->acquisition);
        if (!sameAcquisition && !m_said->alarms.empty())
            m_console.Error(m_options.statePath + ": from an earlier acquisition; its alarms end");
        for (const StateAlarm& said : m_said->alarms) {
            if (StillStands(said, sameAcquisition))
                continue;
            const auto end = m_backlogEnds.find(AlarmKey(said.name, said.clam));
            if (sameAcquisition && end != m_backlogEnds.end()) {
                Deliver(end->second);
            } else {
                const WatchEvent madeUp = EndOf(RaisedBefore(said, m_options.capture), m_options.capture);
                Print(madeUp);
                Deliver(madeUp);
            }
        }
    }
    for (const auto& [key, raised] : m_backlogStanding)
        Deliver(raised);
    m_backlogStanding.clear();
    m_backlogEnds.clear();
    m_said.reset();
    SaveState();
}

bool Watch::StillStands(const StateAlarm& said, bool sameAcquisition)
{
    if (!Chosen(said.name, said.clam))
        return false;
    const std::string key = AlarmKey(said.name, said.clam);
    if (key == kNoData) {
        // Silent still: the same acquisition, and no line since the state was kept.
        if (m_heartbeat.Standing())
            return true;
        if (!sameAcquisition || m_status.recordLine != m_said->lastLine)
            return false;
        m_silentSince = SteadyAt(said.start);
        m_heartbeat.Stand(m_silentSince);
        return true;
    }
    const auto standing = m_backlogStanding.find(key);
    if (!sameAcquisition || standing == m_backlogStanding.end() || standing->second.startLine != said.startLine)
        return false;
    m_tracker.Restore(standing->second, Clock::now());
    m_backlogStanding.erase(standing);
    return true;
}

// Kept only once the backlog has been read: before, the state on disk says more than the watch knows.
void Watch::SaveState()
{
    if (!m_backlogEnded || m_options.statePath.empty())
        return;
    WatchState state;
    state.acquisition = m_mark.Taken();
    state.lastLine = m_status.recordLine;
    for (const WatchEvent& raised : m_tracker.StandingEvents())
        state.alarms.push_back({raised.name, raised.clam, raised.startLine, raised.start});
    state.latch = m_latch.Latched();
    std::string problem;
    try {
        WriteWatchState(m_options.statePath, state);
    } catch (const IoError& error) {
        problem = std::string(error.what()) + "; a restart may announce again what stands";
    }
    if (problem != m_stateProblem && !problem.empty())
        m_console.Error(problem);
    m_stateProblem = problem;
}

void Watch::PublishStatus(bool force, const char* state)
{
#ifdef CLAMTOOL_MQTT
    const Clock::time_point now = Clock::now();
    if (!m_mqtt || !(force || (m_statusChanged && now - m_lastStatus >= kStatusInterval)))
        return;
    m_lastStatus = now;
    m_statusChanged = false;
    m_status.alarms.clear();
    for (const WatchEvent& raised : m_tracker.StandingEvents())
        if (raised.alarm)
            m_status.alarms.push_back(raised.Key());
    m_mqtt->Status(StatusJson(m_status, state));
#else
    (void)force;
    (void)state;
#endif
}

// The wait lasts until the capture changes or the next of the watch's timers is due: the no-data
// limit, a reminder, a status for the broker held back to one a second, the store's commit.
Watch::Clock::time_point Watch::NextDeadline() const
{
    Clock::time_point next = m_heartbeat.Deadline();
    if (m_hook)
        next = std::min(next, m_tracker.NextReminder());
#ifdef CLAMTOOL_MQTT
    if (m_mqtt && m_statusChanged)
        next = std::min(next, m_lastStatus + kStatusInterval);
#endif
#ifdef CLAMTOOL_STORE
    if (m_store)
        next = std::min(next, m_store->NextCommit());
#endif
    return next;
}

int Watch::Run()
{
    if (!m_options.json)
        m_console.Out(EventCsvHeader() + EventLineEnd(EventForm::Csv));
    milliseconds limit = m_heartbeat.Limit();
    if (m_observer)
        m_observer->OnLatch(m_latch.Latched());
    while (!StopRequested() && m_source->Ended() == CaptureSource::End::None) {
        RunRequests();
        const bool more = m_source->Poll();
        if (m_source->CaughtUp())
            EndBacklog();
        const Clock::time_point now = Clock::now();
        if (m_heartbeat.Limit() > limit)
            m_console.Error("no data for " + Seconds(limit = m_heartbeat.Limit()) +
                            " s (three record periods) raises the alarm");
        if (m_heartbeat.Check(now)) {
            m_silentSince = now - m_heartbeat.Silence();
            const std::string since = LocalTimeText(std::chrono::system_clock::now() - m_heartbeat.Silence());
            Emit(Changing(WatchSays(kNoData, "begin", m_options.capture), Change::Raised, true, since, 0), true);
        }
        for (const WatchEvent& reminder : m_tracker.Reminders(now))
            if (m_hook)
                m_hook->Run(reminder);
        PublishStatus(false);
#ifdef CLAMTOOL_STORE
        if (m_store)
            m_store->Tick();
#endif
        if (!more)
            m_source->Wait(NextDeadline());
    }
    // Standard input has ended: what stands is told as `events` tells it.
    if (m_source->Ended() != CaptureSource::End::None)
        m_analysis.Finish();
    // Said before the goodbye: a clean end leaves no last will to the broker.
    PublishStatus(true, "offline");
    return m_source->Ended() == CaptureSource::End::Failed ? 1 : 0;
}

