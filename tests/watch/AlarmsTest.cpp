// The heartbeat's limit and the outlets' once-per-change rule, on a clock the test turns; the
// group alarm's latch, and its keeping in the state file.
#include "tool/watch/AlarmLatch.h"
#include "tool/watch/AlarmTracker.h"
#include "tool/watch/Heartbeat.h"
#include "tool/watch/WatchState.h"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Check and Line return true only when they change the alarm's state. The limit is inclusive: 29 s
// of silence is not enough, 30 s is. The line at 62 s clears nothing but still restarts the count,
// so the next raising comes at 92 s, not at 91 s.
TEST(Heartbeat, NoLineForTheLimitRaisesOnceAndTheNextLineClears)
{
    // Times are offsets from a fixed zero point handed in by the test, so nothing waits on the
    // real clock.
    const Clock::time_point t0{};
    Heartbeat beat(30s, t0);
    EXPECT_FALSE(beat.Check(t0 + 29s));
    EXPECT_TRUE(beat.Check(t0 + 30s)) << "a station that never sends is silent too";
    EXPECT_FALSE(beat.Check(t0 + 60s)) << "raised once while it stands";
    EXPECT_TRUE(beat.Standing());
    EXPECT_TRUE(beat.Line(t0 + 61s));
    EXPECT_FALSE(beat.Standing());
    EXPECT_FALSE(beat.Line(t0 + 62s));
    EXPECT_FALSE(beat.Check(t0 + 91s));
    EXPECT_TRUE(beat.Check(t0 + 92s));
}

// The larger of the configured limit and three periods wins: 3 * 5 s = 15 s leaves 30 s in force,
// while 3 * 20 s = 60 s replaces it.
TEST(Heartbeat, TheLimitIsNeverLessThanThreeRecordPeriods)
{
    const Clock::time_point t0{};
    Heartbeat beat(30s, t0);
    beat.SetPeriod(5s);
    EXPECT_EQ(beat.Limit(), 30s);
    beat.SetPeriod(20s);
    EXPECT_EQ(beat.Limit(), 60s);
    EXPECT_FALSE(beat.Check(t0 + 59s));
    EXPECT_TRUE(beat.Check(t0 + 60s));
}

// A restart finds the silence said before: it stands without being raised again, and the next
// line clears it.
TEST(Heartbeat, ASilenceSaidBeforeStandsUntilTheNextLine)
{
    const Clock::time_point t0{};
    Heartbeat beat(30s, t0 + 100s);
    // Stand takes the start of the old silence, which lies before the time given to the
    // constructor.
    beat.Stand(t0);
    EXPECT_TRUE(beat.Standing());
    EXPECT_FALSE(beat.Check(t0 + 200s));
    // Silence takes no time of its own; it answers as of the Check just made at 200 s.
    EXPECT_EQ(beat.Silence(), 200s) << "counted from the silence's start, not from the restart";
    EXPECT_TRUE(beat.Line(t0 + 201s));
    EXPECT_FALSE(beat.Check(t0 + 230s));
    // The line at 201 s begins a new silence, and the ordinary 30 s limit applies again.
    EXPECT_TRUE(beat.Check(t0 + 231s));
}

// Builds an event with predictable text and JSON, so the tests can tell exactly what a reminder
// adds. A clam of 0 stands for the station, other numbers for one animal. Change::Once also gets
// the text " raised".
WatchEvent Event(const std::string& name, Change change, int clam = 0)
{
    WatchEvent event;
    event.name = name;
    event.clam = clam;
    event.change = change;
    event.text = name + (change == Change::Cleared ? " cleared" : " raised");
    event.json = "{\"event\":\"" + name + "\"}";
    return event;
}

WatchEvent Alarm(const std::string& name, bool raised, int clam = 0)
{
    return Event(name, raised ? Change::Raised : Change::Cleared, clam);
}

TEST(AlarmTracker, EachAlarmRunsTheCommandOnceWhenRaisedAndOnceWhenCleared)
{
    const Clock::time_point t0{};
    AlarmTracker tracker(0ms);
    // An event of kind Once is let through each time and never counts as standing.
    EXPECT_TRUE(tracker.Admit(Event("data gap", Change::Once), t0));
    EXPECT_TRUE(tracker.Admit(Event("data gap", Change::Once), t0)) << "said once, every time";
    EXPECT_FALSE(tracker.Admit(Alarm("no data", false), t0)) << "nothing to clear";
    EXPECT_TRUE(tracker.Admit(Alarm("no data", true), t0));
    EXPECT_FALSE(tracker.Admit(Alarm("no data", true), t0 + 1s));
    // Alarms are kept apart by name and clam together, so "no data" of the station, "no data" of 5
    // and "flat sensor" of 3 and 4 are raised and cleared independently.
    EXPECT_TRUE(tracker.Admit(Alarm("group alarm", true), t0 + 1s)) << "another alarm stands apart";
    EXPECT_TRUE(tracker.Admit(Alarm("no data", true, 5), t0 + 1s)) << "an animal's no data is not the station's";
    EXPECT_TRUE(tracker.Admit(Alarm("flat sensor", true, 3), t0 + 1s));
    EXPECT_TRUE(tracker.Admit(Alarm("flat sensor", true, 4), t0 + 1s)) << "each animal's apart";
    EXPECT_FALSE(tracker.Admit(Alarm("flat sensor", true, 3), t0 + 1s));
    EXPECT_TRUE(tracker.Reminders(t0 + 24h).empty()) << "no reminders unless asked for";
    EXPECT_TRUE(tracker.Admit(Alarm("no data", false), t0 + 2s));
    EXPECT_TRUE(tracker.Standing(AlarmKey("no data", 5)));
    EXPECT_FALSE(tracker.Admit(Alarm("no data", false), t0 + 3s));
    EXPECT_TRUE(tracker.Admit(Alarm("no data", true), t0 + 4s));
    // Standing at the end are the group alarm, "flat sensor" of 3 and of 4, "no data" of 5, and
    // the station's "no data", which was cleared and raised again.
    EXPECT_EQ(tracker.StandingEvents().size(), 5u);
}

TEST(AlarmTracker, ARestoredAlarmIsNotRaisedAgainButItsClearingRuns)
{
    const Clock::time_point t0{};
    AlarmTracker tracker(10min);
    WatchEvent said = Alarm("group alarm", true);
    said.text = "as the state tells it";
    tracker.Restore(said, t0);
    EXPECT_FALSE(tracker.Admit(Alarm("group alarm", true), t0 + 1s));
    WatchEvent backlog = Alarm("group alarm", true);
    backlog.text = "as the backlog tells it";
    // Restoring the same key again replaces the stored event instead of adding a second one, so
    // the later text is the one repeated.
    tracker.Restore(backlog, t0 + 2s);
    const std::vector<WatchEvent> reminders = tracker.Reminders(t0 + 12min);
    ASSERT_EQ(reminders.size(), 1u) << "one raising under one key";
    // Restoring is not a reminder, so the numbering starts at 1.
    EXPECT_EQ(reminders[0].text, "as the backlog tells it (reminder 1)");
    EXPECT_TRUE(tracker.Admit(Alarm("group alarm", false), t0 + 13min));
    EXPECT_TRUE(tracker.StandingEvents().empty());
}

// With a period of 10 min, reminders fall due at 10 and 20 min and nothing comes at 9 or 19.
// Clearing at 21 min ends them.
TEST(AlarmTracker, RemindersRepeatAStandingAlarmEveryPeriod)
{
    const Clock::time_point t0{};
    AlarmTracker tracker(10min);
    tracker.Admit(Alarm("no data", true), t0);
    EXPECT_TRUE(tracker.Reminders(t0 + 9min).empty());
    const std::vector<WatchEvent> first = tracker.Reminders(t0 + 10min);
    ASSERT_EQ(first.size(), 1u);
    // The reminder number goes inside the event's closing brace, so the JSON stays one valid
    // object; the same number is also appended as a field.
    EXPECT_EQ(first[0].json, "{\"event\":\"no data\",\"reminder\":1}");
    EXPECT_EQ(first[0].fields.back(), (std::pair<std::string, std::string>{"CLAM_REMINDER", "1"}));
    EXPECT_TRUE(tracker.Reminders(t0 + 19min).empty());
    EXPECT_EQ(tracker.Reminders(t0 + 20min).size(), 1u);
    tracker.Admit(Alarm("no data", false), t0 + 21min);
    EXPECT_TRUE(tracker.Reminders(t0 + 40min).empty());
}

// A cleared alarm stays until acknowledged; the history read again after a restart finds the
// latched episode (keeping its acknowledgement), passes over the earlier ones, and a later one
// replaces it.
TEST(AlarmLatch, KeepsTheLastAlarmUntilAcknowledgedAndKnowsItAgainAfterARestart)
{
    AlarmLatch latch;
    EXPECT_FALSE(latch.Acknowledge("ann", "2024-05-01T09:00:00")) << "nothing latched";
    EXPECT_TRUE(latch.Raise("2024-05-01T08:30:00", 1801, 0x3ff));
    // Clear names its episode by start time and line, which is how a clearing from an older
    // episode can be told apart and refused.
    EXPECT_TRUE(latch.Clear("2024-05-01T08:30:00", 1801, "2024-05-01T08:40:00"));
    ASSERT_TRUE(latch.Latched());
    EXPECT_FALSE(latch.Latched()->standing);
    EXPECT_EQ(latch.Latched()->end, "2024-05-01T08:40:00");
    // An alarm that is already over can still be acknowledged, but only the first person is
    // recorded.
    EXPECT_TRUE(latch.Acknowledge("ann", "2024-05-01T09:00:00"));
    EXPECT_FALSE(latch.Acknowledge("bob", "2024-05-01T09:01:00")) << "once";

    AlarmLatch restarted;
    restarted.Restore(*latch.Latched());
    EXPECT_FALSE(restarted.Raise("2024-05-01T08:00:00", 3000, 0x1)) << "earlier by time, though later by line";
    EXPECT_FALSE(restarted.Clear("2024-05-01T08:00:00", 3000, "2024-05-01T08:05:00"));
    // Reading the latched episode again must not wipe the acknowledgement restored with it.
    restarted.Raise("2024-05-01T08:30:00", 1801, 0x3ff);
    restarted.Clear("2024-05-01T08:30:00", 1801, "2024-05-01T08:40:00");
    EXPECT_EQ(restarted.Latched()->by, "ann") << "the same episode keeps its acknowledgement";
    EXPECT_TRUE(restarted.Raise("2024-05-01T10:00:00", 12, 0x30));
    EXPECT_FALSE(restarted.Latched()->Acknowledged()) << "a later alarm waits for its own";
    EXPECT_EQ(restarted.Latched()->animals, 0x30);

    AlarmLatch untimed;
    untimed.Raise("", 500, 0x1);
    EXPECT_FALSE(untimed.Raise("", 400, 0x2)) << "without times, by lines";
    EXPECT_TRUE(untimed.Raise("", 600, 0x4));
}

// Writes a state with a latch to a real file and reads it back, so that each field of the latch
// has to survive the trip.
TEST(WatchState, KeepsTheLatchAndWhoAcknowledgedIt)
{
    const std::string path = (std::filesystem::temp_directory_path() / "latch-test.watch-state").string();
    WatchState state;
    state.acquisition = {1000, 0xabc};
    state.lastLine = 42;
    // The end is empty because the alarm still stands. The name contains a space and the time
    // carries an offset, and both must come back unchanged.
    state.latch = LatchedAlarm{"2024-05-01T08:30:00", 1801, "", true, 0x8001, "Ann Lee", "2024-05-01T09:00:00+01:00"};
    WriteWatchState(path, state);
    // The callback accepts whatever string it is given, so it cannot be the reason for a failed
    // read.
    const StateRead read = ReadWatchState(path, [](const std::string&) { return true; });
    // Removed before the assertions, since a fatal one would leave the test and the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(read.state) << read.problem;
    ASSERT_TRUE(read.state->latch);
    const LatchedAlarm& latch = *read.state->latch;
    EXPECT_EQ(latch.start, "2024-05-01T08:30:00");
    EXPECT_EQ(latch.startLine, 1801u);
    EXPECT_EQ(latch.end, "");
    EXPECT_TRUE(latch.standing);
    EXPECT_EQ(latch.animals, 0x8001);
    EXPECT_EQ(latch.by, "Ann Lee");
    EXPECT_EQ(latch.at, "2024-05-01T09:00:00+01:00");
}

}  // namespace
