// The heartbeat's limit and the alarm command's once-per-change rule, on a clock the test turns.
#include "tool/AlarmTracker.h"
#include "tool/Heartbeat.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

TEST(Heartbeat, NoLineForTheLimitRaisesOnceAndTheNextLineClears)
{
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

WatchEvent Alarm(const std::string& name, bool raised)
{
    WatchEvent event;
    event.alarm = name;
    event.raised = raised;
    event.text = name + (raised ? " raised" : " cleared");
    event.json = "{\"event\":\"" + name + "\"}";
    return event;
}

TEST(AlarmTracker, EachAlarmRunsTheCommandOnceWhenRaisedAndOnceWhenCleared)
{
    const Clock::time_point t0{};
    AlarmTracker tracker(0ms);
    EXPECT_FALSE(tracker.Admit(WatchEvent{}, t0)) << "not an alarm";
    EXPECT_FALSE(tracker.Admit(Alarm("no-data", false), t0)) << "nothing to clear";
    EXPECT_TRUE(tracker.Admit(Alarm("no-data", true), t0));
    EXPECT_FALSE(tracker.Admit(Alarm("no-data", true), t0 + 1s));
    EXPECT_TRUE(tracker.Admit(Alarm("group-closure", true), t0 + 1s)) << "another alarm stands apart";
    EXPECT_TRUE(tracker.Reminders(t0 + 24h).empty()) << "no reminders unless asked for";
    EXPECT_TRUE(tracker.Admit(Alarm("no-data", false), t0 + 2s));
    EXPECT_FALSE(tracker.Admit(Alarm("no-data", false), t0 + 3s));
    EXPECT_TRUE(tracker.Admit(Alarm("no-data", true), t0 + 4s));
    tracker.Forget("no-data");
    EXPECT_FALSE(tracker.Standing("no-data"));
    EXPECT_TRUE(tracker.Admit(Alarm("no-data", true), t0 + 5s)) << "forgotten, it runs again when raised";
}

TEST(AlarmTracker, RemindersRepeatAStandingAlarmEveryPeriod)
{
    const Clock::time_point t0{};
    AlarmTracker tracker(10min);
    tracker.Admit(Alarm("no-data", true), t0);
    EXPECT_TRUE(tracker.Reminders(t0 + 9min).empty());
    const std::vector<WatchEvent> first = tracker.Reminders(t0 + 10min);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].json, "{\"event\":\"no-data\",\"reminder\":\"1\"}");
    EXPECT_EQ(first[0].fields.back(), (std::pair<std::string, std::string>{"CLAM_REMINDER", "1"}));
    EXPECT_TRUE(tracker.Reminders(t0 + 19min).empty());
    EXPECT_EQ(tracker.Reminders(t0 + 20min).size(), 1u);
    tracker.Admit(Alarm("no-data", false), t0 + 21min);
    EXPECT_TRUE(tracker.Reminders(t0 + 40min).empty());
}

}  // namespace
