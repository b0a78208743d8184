/*
 * Keeps the newest state of the group, the animals and the water, with a queue of recent events,
 * under one mutex, so that web requests can read it while the watch goes on. The On methods write
 * to it and call Changed, which raises a version number. StatusJson turns the state into text once
 * per version, and Next lets a stream wait for news. There are two conditions to wait on:
 * m_changed is signalled by every change, m_newEvent only by events and closing, so a stream that
 * holds a status back is not woken by each record.
 */
#include "tool/web/StationView.h"

#include "analysis/Timestamp.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/EventText.h"
#include "tool/formats/Json.h"
#include "tool/formats/NumberText.h"
#include "tool/platform/WallClock.h"
#include "tool/watch/EventConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Enough for a client that lags a while behind; one further behind is told it missed some.
constexpr std::size_t kKeptEvents = 4096;

std::string TextOrNull(const std::string& text)
{
    return text.empty() ? std::string("null") : JsonQuote(text);
}

// Bit 0 stands for animal 1: the mask 5 (binary 101) gives [1,3], and 0 gives [].
std::string Animals(std::uint16_t animals)
{
    std::vector<std::string> numbers;
    for (int clam = 1; clam <= kClamCount; ++clam)
        if (animals & (1u << (clam - 1)))
            numbers.push_back(std::to_string(clam));
    return JsonArray(numbers);
}

// The text goes into the JSON unquoted, as a number: Fixed(2.345, 1) gives 2.3.
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

const char* ValveName(ValveState valve)
{
    switch (valve) {
    case ValveState::Open: return "open";
    case ValveState::Closed: return "closed";
    case ValveState::Unknown: break;
    }
    return "unknown";
}

// The first condition that holds is shown: an animal that is both stuck open and flat is reported
// as stuck open.
const char* Health(const ClamBehaviour& clam)
{
    if (clam.NoData())
        return EventName(EventKind::NoData);
    if (clam.StuckOpen())
        return EventName(EventKind::StuckOpen);
    if (clam.Flat())
        return EventName(EventKind::FlatSensor);
    if (clam.OutOfRange())
        return EventName(EventKind::OutOfRange);
    return "healthy";
}

}  // namespace

StationView::StationView(std::string capture, bool acknowledging)
    : m_capture(std::move(capture)), m_acknowledging(acknowledging)
{
}

// Replaces the values that follow from the record and the behaviour. The silence, the latch, the
// closures and the alarm's start are left alone, as other calls set them.
void StationView::OnRecord(const CaptureRecord& record, const Behaviour& behaviour, bool live)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    Snapshot& now = m_now;
    ++m_records;
    now.any = true;
    now.line = record.line;
    now.time = record.time;
    // Keeps the record's text up to its first comma, or all of it if there is none: "A,1,2" gives
    // "A". The search is bounded by textLength and does not rely on a terminator.
    const char* comma = record.text ? static_cast<const char*>(std::memchr(record.text, ',', record.textLength)) : nullptr;
    now.text.assign(record.text ? record.text : "", record.text ? (comma ? comma - record.text : record.textLength) : 0);
    // Empty for a record that is not live, and then null in the status, as the present time says
    // nothing about when it came.
    now.received = live ? LocalTimeText(std::chrono::system_clock::now()) : std::string();
    // A channel that is not usable is cleared, so the page does not go on showing an older value
    // as current.
    for (int channel = 0; channel < kWaterChannelCount; ++channel)
        now.water[channel] = record.Usable(channel) ? std::optional<float>(record.value[channel]) : std::nullopt;
    now.healthy = now.closed = 0;
    for (int number = 1; number <= kClamCount; ++number) {
        const ClamBehaviour& clam = behaviour.Clam(number);
        Clam& shown = now.clams[number - 1];
        shown.opening = clam.Opening();
        shown.valve = clam.Valve();
        shown.health = Health(clam);
        // Only a healthy animal whose valve state is known counts, and only such a one can count
        // as closed, so closed is at most healthy.
        if (clam.Healthy() && clam.Valve() != ValveState::Unknown) {
            ++now.healthy;
            now.closed += clam.InClosure() ? 1 : 0;
        }
    }
    const GroupAlarm& group = behaviour.Group();
    now.alarm = group.Standing();
    // With no animal to count there is nothing to judge by, so the group is undetermined whatever
    // the analysis says.
    now.undetermined = group.Undetermined() || now.healthy == 0;
    now.needed = group.Needed(now.healthy);
    Changed();
}

void StationView::OnAnalysis(const BehaviourEvent& event)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // The range check guards the index below: animals are numbered from 1, the array from 0. A new
    // closure replaces the last one, with its end and duration empty until it ends.
    if (event.kind == EventKind::Closure && event.clam >= 1 && event.clam <= kClamCount) {
        std::optional<Closure>& last = m_now.clams[event.clam - 1].lastClosure;
        if (event.phase == EventPhase::Begin)
            last = Closure{MomentTime(event.start), "", ""};
        else if (event.phase == EventPhase::End)
            last = Closure{MomentTime(event.start), MomentTime(event.end), Fixed(event.duration, 1)};
    } else if (event.kind == EventKind::GroupAlarm && event.phase == EventPhase::Begin) {
        // Only the start is noted here; whether the alarm stands is set by OnRecord, and
        // StatusJson uses these two fields only while it does.
        m_now.alarmSince = MomentTime(event.start);
        m_now.alarmAnimals = event.animals;
    }
    Changed();
}

void StationView::OnWatchEvent(const WatchEvent& event)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // Animal 0 means the event is about no single animal. OnRecord does not end the silence: this
    // event's other change does, or a new acquisition.
    if (event.name == kNoData && event.clam == 0 && event.change != Change::Once) {
        m_now.silent = event.change == Change::Raised;
        m_now.silentSince = m_now.silent ? event.start : std::string();
    } else if (event.name == kNewAcquisition) {
        // A new acquisition starts from an empty state, but the latched alarm is carried over: it
        // has to stay shown until someone acknowledges it. The events and their numbers also go
        // on, so streams keep their place.
        const std::optional<LatchedAlarm> latch = m_now.latch;
        m_now = Snapshot();
        m_now.latch = latch;
    }
    // Numbers rise by one with each event, which is what lets Next recognise a gap.
    m_events.push_back({++m_lastId, event.json});
    if (m_events.size() > kKeptEvents)
        m_events.pop_front();
    Changed();
    // Streams that hold back a status wait on this condition only and would otherwise send the
    // event late.
    m_newEvent.notify_all();
}

void StationView::OnLatch(const std::optional<LatchedAlarm>& latched)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_now.latch = latched;
    Changed();
}

// To be called with m_lock held and after the state is written, as StatusJson takes an unchanged
// version to mean an unchanged state.
void StationView::Changed()
{
    ++m_version;
    m_changed.notify_all();
}

// Empty when there is no record yet or the last one has no time.
std::string StationView::LastRecordTime()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_now.time ? FormatTimestamp(*m_now.time) : std::string();
}

std::string StationView::StatusJson()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // All clients share one text per version, so many streams cost one build. The "time" in it is
    // therefore that of the build, not of the request.
    if (m_builtVersion == m_version)
        return m_built;
    const Snapshot& now = m_now;
    std::string record = "null";
    if (now.any)
        record = JsonObject()
                     .Raw("line", std::to_string(now.line))
                     .Raw("time", now.time ? JsonQuote(FormatTimestamp(*now.time)) : "null")
                     .String("text", now.text)
                     .Raw("received", TextOrNull(now.received))
                     .Text();
    // The first that applies wins: silence hides a standing alarm, and an alarm hides an
    // undetermined group.
    const char* state = now.silent || !now.any ? "no data" : now.alarm ? "alarm" : now.undetermined ? "undetermined" : "quiet";
    // While the group is undetermined the counts are given as null, so a count of 0 closed is not
    // taken for a quiet group.
    const bool counted = now.any && !now.undetermined;
    const std::string since = now.silent ? now.silentSince : now.alarm ? now.alarmSince : std::string();
    const std::string group = JsonObject()
                                  .String("state", state)
                                  .Raw("since", TextOrNull(since))
                                  .Raw("animals", Animals(now.alarm ? now.alarmAnimals : 0))
                                  .Raw("closed", counted ? std::to_string(now.closed) : "null")
                                  .Raw("healthy", counted ? std::to_string(now.healthy) : "null")
                                  .Raw("needed", counted ? std::to_string(now.needed) : "null")
                                  .Text();
    std::string latch = "null";
    // Independent of the group's state above: an alarm can be over there and still latched here.
    if (now.latch) {
        const LatchedAlarm& latched = *now.latch;
        const std::string acknowledged =
            latched.Acknowledged() ? JsonObject().String("by", latched.by).String("at", latched.at).Text() : "null";
        latch = JsonObject()
                    .Raw("start", TextOrNull(latched.start))
                    .Raw("start_line", std::to_string(latched.startLine))
                    .Raw("end", TextOrNull(latched.end))
                    .Raw("standing", latched.standing ? "true" : "false")
                    .Raw("animals", Animals(latched.animals))
                    .Raw("acknowledged", acknowledged)
                    .Text();
    }
    std::vector<std::string> clams;
    for (int number = 1; number <= kClamCount; ++number) {
        const Clam& clam = now.clams[number - 1];
        std::string closure = "null";
        // A closure still under way has a start, but null for its end and duration.
        if (clam.lastClosure)
            closure = JsonObject()
                          .Raw("start", TextOrNull(clam.lastClosure->start))
                          .Raw("end", TextOrNull(clam.lastClosure->end))
                          .Raw("duration_s", clam.lastClosure->duration.empty() ? "null" : clam.lastClosure->duration)
                          .Text();
        clams.push_back(JsonObject()
                            .Raw("clam", std::to_string(number))
                            .Raw("opening", clam.opening ? Fixed(*clam.opening, 1) : "null")
                            .String("valve", ValveName(clam.valve))
                            .String("health", clam.health)
                            .Raw("last_closure", closure)
                            .Text());
    }
    std::vector<std::string> water;
    for (int channel = 0; channel < kWaterChannelCount; ++channel) {
        const ChannelInfo& info = kChannels[channel];
        const std::optional<float>& value = now.water[channel];
        // Raw parts must be valid JSON by themselves. JSON has no form for NaN or infinity, so
        // such a value becomes null.
        water.push_back(JsonObject()
                            .String("name", info.title)
                            .String("unit", ChannelUnit(channel))
                            .Raw("value", value && std::isfinite(*value) ? FloatText(*value) : "null")
                            .Raw("lower", Fixed(info.lower, info.decimals))
                            .Raw("upper", Fixed(info.upper, info.decimals))
                            .Raw("decimals", std::to_string(info.decimals))
                            .Text());
    }
    m_built = JsonObject()
                  .String("time", LocalTimeText(std::chrono::system_clock::now()))
                  .String("capture", m_capture)
                  .Raw("acknowledging", m_acknowledging ? "true" : "false")
                  .Raw("record", record)
                  .Raw("group", group)
                  .Raw("latch", latch)
                  .Raw("clams", JsonArray(clams))
                  .Raw("water", JsonArray(water))
                  .Text();
    // Set under the same lock as the text, so the two always belong together.
    m_builtVersion = m_version;
    return m_built;
}

std::uint64_t StationView::Records()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_records;
}

std::uint64_t StationView::LastEventId()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_lastId;
}

// Returns when the view is closed, when an event newer than `afterEvent` exists, when a changed
// status is due, or at the deadline. The state is tested before each wait, so news that came
// before the call is not slept through.
StationView::Update StationView::Next(std::uint64_t statusSeen, std::chrono::steady_clock::time_point statusDue,
                                      std::uint64_t afterEvent, std::chrono::steady_clock::time_point deadline)
{
    Update update;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const bool statusChanged = m_version != statusSeen;
            if (m_closed || m_lastId > afterEvent || (statusChanged && now >= statusDue) || now >= deadline)
                break;
            // A change is known but not yet due, so further changes are of no interest: sleep
            // until it is due, unless an event or closing comes first. With a status sent at 0 ms
            // and a record at 10 ms, the next status goes out at 250 ms.
            if (statusChanged)
                m_newEvent.wait_until(hold, std::min(deadline, statusDue));
            else
                m_changed.wait_until(hold, deadline);
        }
        update.closed = m_closed;
        // An event can end the wait before the status is due; the version then stays at the one
        // seen, so no status goes along and it is still found changed next time.
        update.statusVersion = std::chrono::steady_clock::now() >= statusDue ? m_version : statusSeen;
        const auto first = std::find_if(m_events.begin(), m_events.end(),
                                        [afterEvent](const Numbered& kept) { return kept.id > afterEvent; });
        // After event 10 the next should be 11. If the oldest one kept is 15, then 11 to 14 have
        // been dropped and the client is told.
        update.missed = first != m_events.end() && first->id > afterEvent + 1;
        update.events.assign(first, m_events.end());
    }
    // Outside the block above because StatusJson takes m_lock itself, and std::mutex must not be
    // locked twice by one thread. The text may already be newer than statusVersion; it is then
    // sent once more, but no change is lost.
    if (update.statusVersion != statusSeen)
        update.status = StatusJson();
    return update;
}

// Final: nothing here clears the flag, so later calls of Next return at once. Both conditions are
// signalled because a stream may be waiting on either.
void StationView::Close()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    m_changed.notify_all();
    m_newEvent.notify_all();
}
