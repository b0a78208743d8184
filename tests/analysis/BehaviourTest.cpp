// The behaviour definitions on captures whose events are known, built second by second.
#include "Scenario.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Behaviour, OneClosureWithHysteresis)
{
    // Clam 3: opening about 16 % (closed), 25 % (between the thresholds: still closed), 16 %, then
    // 35 % (open again); clam 5 closes from second 1200 to 1260 and dips to 22 % once.
    const auto scenario = [](int clam, int t) {
        if (clam == 3 && t >= 1000 && t < 1100)
            return t < 1030 ? 1125.0 : t < 1060 ? 1170.0 : t < 1090 ? 1125.0 : 1220.0;
        if (clam == 5 && t >= 1200 && t < 1260)
            return kClosed;
        if (clam == 5 && t == 1300)
            return 1155.0;
        return Moving(clam, t);
    };
    BehaviourSettings settings;
    settings.closure.minimumSeconds = 0;
    const std::vector<BehaviourEvent> closures = Only(Analyse(1400, scenario, settings), EventKind::Closure);
    ASSERT_EQ(closures.size(), 4u);
    EXPECT_EQ(closures[0].clam, 3);
    EXPECT_EQ(closures[0].phase, EventPhase::Begin);
    EXPECT_EQ(At(closures[0].at), 1000);
    EXPECT_EQ(closures[0].at.line, 1001u);
    EXPECT_EQ(FormatTimestamp(*closures[0].at.time), "2024-01-01T00:16:40");
    EXPECT_EQ(closures[1].clam, 3);
    EXPECT_EQ(closures[1].phase, EventPhase::End);
    EXPECT_EQ(At(closures[1].at), 1090);
    EXPECT_EQ(At(closures[1].start), 1000);
    EXPECT_EQ(closures[1].duration, 90);
    EXPECT_NEAR(closures[1].minOpening, 16.0, 3.0);
    EXPECT_EQ(closures[2].clam, 5);
    EXPECT_EQ(At(closures[2].at), 1200);
    EXPECT_EQ(At(closures[3].at), 1260);
    EXPECT_EQ(closures[3].minOpening, 0.0) << "a closed gape below the closed reference";
}

TEST(Behaviour, NothingIsJudgedWhileLearning)
{
    const auto scenario = [](int clam, int t) { return t >= 100 && t < 200 ? kClosed : Moving(clam, t); };
    EXPECT_TRUE(Only(Analyse(1000, scenario), EventKind::Closure).empty());
}

TEST(Behaviour, FixedReferencesNeedNoLearning)
{
    BehaviourSettings settings;
    settings.opening.closedReference.fill(100.0);
    settings.opening.openReference.fill(1500.0);
    settings.closure.minimumSeconds = 0;
    const auto scenario = [](int clam, int t) { return clam == 1 && t >= 10 && t < 20 ? 300.0 : Moving(clam, t); };
    const std::vector<BehaviourEvent> closures = Only(Analyse(100, scenario, settings), EventKind::Closure);
    ASSERT_EQ(closures.size(), 2u);
    EXPECT_EQ(At(closures[0].at), 10);
    EXPECT_NEAR(closures[0].minOpening, 100.0 * 200 / 1400, 1e-9);
    EXPECT_EQ(At(closures[1].at), 20);
}

TEST(Behaviour, GroupAlarmOneEpisodeOneAlarm)
{
    // Ten clams close at second 2000 and reopen at 2400; three of them reopen for 20 s in between,
    // fewer than the clear time, and close again for longer than the shortest closure. Seven
    // closing at 3000 are fewer than half of the sixteen.
    const auto scenario = [](int clam, int t) {
        const bool inGroup = clam <= 10 && t >= 2000 && t < 2400 && !(clam <= 3 && t >= 2310 && t < 2330);
        const bool fewer = clam <= 7 && t >= 3000 && t < 3600;
        return inGroup || fewer ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> alarms = Only(Analyse(4000, scenario), EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].phase, EventPhase::Begin);
    EXPECT_EQ(At(alarms[0].at), 2300);
    EXPECT_EQ(At(alarms[0].start), 2000);
    EXPECT_EQ(alarms[0].animals, 0x3FF);
    EXPECT_EQ(alarms[0].closed, 10);
    EXPECT_EQ(alarms[0].healthy, 16);
    EXPECT_EQ(alarms[0].needed, 8);
    EXPECT_EQ(alarms[1].phase, EventPhase::End);
    EXPECT_EQ(At(alarms[1].at), 2460);
    EXPECT_EQ(At(alarms[1].end), 2400);
    EXPECT_EQ(alarms[1].duration, 400);
}

TEST(Behaviour, GroupAlarmCountsHealthyAnimalsOnly)
{
    // Clams 9 to 16 go flat from the start: eight healthy ones remain, so four closed make the alarm.
    BehaviourSettings settings;
    settings.group.holdSeconds = 60;
    const auto scenario = [](int clam, int t) {
        if (clam > 8)
            return 1200.0;
        return clam <= 4 && t >= 1500 && t < 1700 ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> events = Analyse(1800, scenario, settings);
    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 1560);
    EXPECT_EQ(alarms[0].healthy, 8);
    EXPECT_EQ(alarms[0].needed, 4);
    EXPECT_EQ(Only(events, EventKind::FlatSensor).size(), 16u) << "eight raised, eight standing at the end";
}

TEST(Behaviour, HealthChanges)
{
    // Clam 16 reads 1200 without change from 2000 to 2900; clam 15 gives 2600 at 2100 and 2130.
    const auto scenario = [](int clam, int t) {
        if (clam == 16 && t >= 2000 && t < 2900)
            return 1200.0;
        if (clam == 15 && (t == 2100 || t == 2130))
            return 2600.0;
        return Moving(clam, t);
    };
    const std::vector<BehaviourEvent> events = Analyse(3000, scenario);
    const std::vector<BehaviourEvent> flat = Only(events, EventKind::FlatSensor);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].clam, 16);
    EXPECT_EQ(At(flat[0].at), 2600);
    EXPECT_EQ(At(flat[0].start), 2000);
    EXPECT_EQ(flat[1].phase, EventPhase::End);
    EXPECT_EQ(At(flat[1].at), 2900);
    const std::vector<BehaviourEvent> range = Only(events, EventKind::OutOfRange);
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[0].clam, 15);
    EXPECT_EQ(At(range[0].at), 2100);
    EXPECT_EQ(At(range[1].at), 2190) << "60 s after the last value out of range";
    EXPECT_EQ(range[1].duration, 90);
    EXPECT_TRUE(Only(events, EventKind::StuckOpen).empty());
}

TEST(Behaviour, StuckWideOpenForHours)
{
    // From 1000 on, clam 2 gapes at 1900 give or take one count, wider than ever before: a flat
    // sensor after ten minutes, stuck open after two hours. Clam 4 freezes at 1300, mid-range: flat
    // only. Clam 6 gapes as wide as clam 2 but wobbles by a few counts: neither.
    const auto scenario = [](int clam, int t) {
        if (clam == 2 && t >= 1000)
            return 1900.0 + t % 2;
        if (clam == 4 && t >= 1000)
            return 1300.0;
        if (clam == 6 && t >= 1000)
            return 1900.0 + t % 7;
        return Moving(clam, t);
    };
    const std::vector<BehaviourEvent> events = Analyse(1000 + 2 * 3600 + 10, scenario);
    const std::vector<BehaviourEvent> stuck = Only(events, EventKind::StuckOpen);
    ASSERT_EQ(stuck.size(), 2u);
    EXPECT_EQ(stuck[0].clam, 2);
    EXPECT_EQ(At(stuck[0].at), 1000 + 2 * 3600);
    EXPECT_EQ(At(stuck[0].start), 1000);
    EXPECT_EQ(stuck[1].phase, EventPhase::Ongoing);
    const std::vector<BehaviourEvent> flat = Only(events, EventKind::FlatSensor);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0].clam, 2);
    EXPECT_EQ(At(flat[0].at), 1600);
    EXPECT_EQ(flat[1].clam, 4);
    EXPECT_EQ(At(flat[1].at), 1600);
}

TEST(Behaviour, DataGapsLongerThanThreePeriods)
{
    // Records stop for 3 s (not a gap) at 100 and for 10 s at 200.
    const auto scenario = [](int clam, int t) {
        const bool missing = (t > 100 && t < 103) || (t > 200 && t < 210);
        return missing ? std::numeric_limits<double>::quiet_NaN() : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> gaps = Only(Analyse(300, scenario), EventKind::DataGap);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(At(gaps[0].start), 200);
    EXPECT_EQ(At(gaps[0].end), 210);
    EXPECT_EQ(gaps[0].duration, 10);
}

TEST(Behaviour, OpenEpisodesAtTheEnd)
{
    const auto scenario = [](int clam, int t) { return t >= 1000 ? kClosed : Moving(clam, t); };
    const std::vector<BehaviourEvent> events = Analyse(1400, scenario);
    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[1].phase, EventPhase::Ongoing);
    EXPECT_EQ(alarms[1].duration, 399);
    EXPECT_EQ(Only(events, EventKind::Closure).size(), 32u);
}

TEST(Behaviour, EventsComeInTimeOrder)
{
    const auto scenario = [](int clam, int t) {
        return (clam + t / 97) % 5 == 0 ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> events = Analyse(5000, scenario);
    ASSERT_GT(events.size(), 100u);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].at.clock, events[i - 1].at.clock);
}

} // namespace
