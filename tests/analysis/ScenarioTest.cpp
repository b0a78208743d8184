// The behaviour rules where an event is real: long closures, lost sensors, gaps in the data,
// clocks that step, noise ahead of the first record and closures that are only twitches. Each
// capture is hand-made, one line a second.
#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Closed valves are nearly still: two neighbouring counts, turn about.
double StillClosed(int t)
{
    return kClosed + t % 2;
}

std::vector<BehaviourEvent> OfPhase(const std::vector<BehaviourEvent>& events, EventPhase phase)
{
    std::vector<BehaviourEvent> chosen;
    for (const BehaviourEvent& event : events)
        if (event.phase == phase)
            chosen.push_back(event);
    return chosen;
}

TEST(Scenario, ALongClosureOfEveryAnimalIsOneAlarmUntilTheyReopen)
{
    // Learnt for 20 minutes, all sixteen shut and still for 40, open again for 10.
    const auto gapes = [](int clam, int t) { return t >= 1200 && t < 3600 ? StillClosed(t) : Moving(clam, t); };
    const std::vector<BehaviourEvent> events = Analyse(4200, gapes);
    EXPECT_TRUE(Only(events, EventKind::FlatSensor).empty()) << "a closed animal keeps still";
    EXPECT_TRUE(Only(events, EventKind::StuckOpen).empty());
    EXPECT_TRUE(Only(events, EventKind::GroupUndetermined).empty());
    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 1500);
    EXPECT_EQ(alarms[0].closed, 16);
    EXPECT_EQ(alarms[1].phase, EventPhase::End);
    EXPECT_EQ(At(alarms[1].end), 3600);
    EXPECT_EQ(At(alarms[1].at), 3660);
    const std::vector<BehaviourEvent> ends = OfPhase(Only(events, EventKind::Closure), EventPhase::End);
    ASSERT_EQ(ends.size(), 16u);
    for (const BehaviourEvent& closure : ends)
        EXPECT_EQ(closure.duration, 2400) << "clam " << closure.clam;
}

TEST(Scenario, LostSensorsLeaveTheGroupWithoutEndingItsAlarm)
{
    // Clams 1 to 8 close at 1200 (half of sixteen: the alarm at 1500); their fields read ERR from
    // 1600 to 2000, when they are back, open. From 2400 to 2500 every field reads ERR.
    const auto gapes = [](int clam, int t) {
        if (t >= 2400 && t < 2500)
            return kNotNumber;
        if (clam <= 8 && t >= 1600 && t < 2000)
            return kNotNumber;
        return clam <= 8 && t >= 1200 && t < 1600 ? kClosed : Moving(clam, t);
    };
    const Analysed result = Analyse(Capture{2700, gapes, IsoTime, {}});
    const std::vector<BehaviourEvent>& events = result.events;

    const std::vector<BehaviourEvent> lost = Only(events, EventKind::NoData, 3);
    ASSERT_EQ(lost.size(), 4u);
    EXPECT_EQ(lost[0].phase, EventPhase::Begin);
    EXPECT_EQ(At(lost[0].start), 1600);
    EXPECT_EQ(At(lost[0].at), 1603) << "missing for three record periods";
    EXPECT_EQ(lost[1].phase, EventPhase::End);
    EXPECT_EQ(At(lost[1].at), 2000);
    EXPECT_EQ(lost[1].duration, 400);
    EXPECT_EQ(At(lost[2].start), 2400);
    const std::vector<BehaviourEvent> closure = Only(events, EventKind::Closure, 3);
    ASSERT_EQ(closure.size(), 2u);
    EXPECT_EQ(At(closure[1].end), 1599) << "the closure ends where the animal was last seen";
    EXPECT_EQ(At(closure[1].at), 1603);

    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 1500);
    EXPECT_EQ(alarms[1].phase, EventPhase::End) << "only the reopened animals end it";
    EXPECT_EQ(At(alarms[1].end), 2000);
    EXPECT_EQ(At(alarms[1].at), 2060);

    const std::vector<BehaviourEvent> undetermined = Only(events, EventKind::GroupUndetermined);
    ASSERT_EQ(undetermined.size(), 2u);
    EXPECT_EQ(At(undetermined[0].at), 2403);
    EXPECT_EQ(undetermined[0].phase, EventPhase::Begin);
    EXPECT_EQ(undetermined[0].healthy, 0);
    EXPECT_EQ(undetermined[0].needed, 0) << "none of no healthy animals";
    EXPECT_EQ(undetermined[1].healthy, 16);
    EXPECT_EQ(At(undetermined[1].at), 2500);
    EXPECT_EQ(undetermined[1].duration, 97);

    const ClamFigures& three = result.summary.Clam(3);
    EXPECT_TRUE(three.everNoData);
    EXPECT_EQ(three.secondsNoData, 400 + 100);
}

TEST(Scenario, AnAlarmStandsWhileItsAnimalsAreLostAndAnUndeterminedGroupNeverEndsIt)
{
    // Ten clams close at 1200 and every field reads ERR from 1600 to the end.
    const auto gapes = [](int clam, int t) {
        if (t >= 1600)
            return kNotNumber;
        return clam <= 10 && t >= 1200 ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> events = Analyse(2400, gapes);
    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[1].phase, EventPhase::Ongoing);
    const std::vector<BehaviourEvent> undetermined = Only(events, EventKind::GroupUndetermined);
    ASSERT_EQ(undetermined.size(), 2u);
    EXPECT_EQ(At(undetermined[0].at), 1603);
    EXPECT_EQ(undetermined[1].phase, EventPhase::Ongoing);
}

TEST(Scenario, HalfOfAnOddNumberOfHealthyAnimalsIsRoundedUp)
{
    // Clam 16 never moves: fifteen healthy ones need eight. Seven close at 1200, eight at 2000.
    const auto gapes = [](int clam, int t) {
        if (clam == 16)
            return 1200.0;
        const bool seven = clam <= 7 && t >= 1200 && t < 1700;
        const bool eight = clam <= 8 && t >= 2000 && t < 2500;
        return seven || eight ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> alarms = Only(Analyse(2800, gapes), EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 2300);
    EXPECT_EQ(alarms[0].healthy, 15);
    EXPECT_EQ(alarms[0].needed, 8);
}

TEST(Scenario, AGapIsJudgedAfresh)
{
    // Nothing is seen from 1000 to 1899; the first gape after it lies within a count of the last
    // before it. Clam 3 is closed from 800 to 2200, across the gap; clams 5 to 14 close at 850,
    // and stay closed until 2500.
    const auto gapes = [](int clam, int t) {
        if (t >= 1000 && t < 1900)
            return kNoRecord;
        if (t == 1900 && clam != 3 && (clam < 5 || clam > 14))
            return Moving(clam, 999) + 1;
        if (clam == 3 && t >= 800 && t < 2200)
            return kClosed;
        return clam >= 5 && clam <= 14 && t >= 850 && t < 2500 ? kClosed : Moving(clam, t);
    };
    const Analysed result = Analyse(Capture{2700, gapes, IsoTime, {}});
    const std::vector<BehaviourEvent>& events = result.events;
    EXPECT_TRUE(Only(events, EventKind::FlatSensor).empty());

    const std::vector<BehaviourEvent> closures = OfPhase(Only(events, EventKind::Closure, 3), EventPhase::End);
    ASSERT_EQ(closures.size(), 2u);
    EXPECT_EQ(At(closures[0].end), 999);
    EXPECT_EQ(At(closures[0].at), 1900);
    EXPECT_EQ(closures[0].duration, 199);
    EXPECT_EQ(At(closures[1].start), 1900);
    EXPECT_EQ(closures[1].duration, 300);
    EXPECT_EQ(result.summary.Clam(3).secondsClosed, 199 + 300) << "the gap is neither open nor closed time";

    // Eleven closed since 850 raise no alarm before the gap (150 s); after it they are timed
    // afresh from 1900.
    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 2200);
    EXPECT_EQ(At(alarms[0].start), 1900);
}

TEST(Scenario, AnAlarmStandsAcrossAGap)
{
    // Ten clams close at 1200 (the alarm at 1500); nothing is seen from 1600 to 2199; they reopen
    // at 2400.
    const auto gapes = [](int clam, int t) {
        if (t >= 1600 && t < 2200)
            return kNoRecord;
        return clam <= 10 && t >= 1200 && t < 2400 ? kClosed : Moving(clam, t);
    };
    const std::vector<BehaviourEvent> alarms = Only(Analyse(2600, gapes), EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(At(alarms[0].at), 1500);
    EXPECT_EQ(At(alarms[1].end), 2400);
    EXPECT_EQ(At(alarms[1].at), 2460);
}

// Local times without a zone as a station's clock gives them at the end of summer time: from
// second `fallAt` on, the clock reads an hour earlier.
TimeText FallingBackAt(int fallAt)
{
    return [fallAt](int t) { return IsoTime(t < fallAt ? t + 3600 : t); };
}

TEST(Scenario, AClockSetBackAnHourKeepsTimeRunning)
{
    // The clock goes back at 3000 (as 02:59:59 -> 02:00:00 does; here 01:49:59 -> 00:50:00); ten
    // clams close at 3300 for 15 minutes, within the repeated hour.
    Capture capture;
    capture.seconds = 4800;
    capture.time = FallingBackAt(3000);
    capture.gapes = [](int clam, int t) { return clam <= 10 && t >= 3300 && t < 4200 ? kClosed : Moving(clam, t); };
    const Analysed result = Analyse(capture);
    const std::vector<BehaviourEvent>& events = result.events;

    const std::vector<BehaviourEvent> steps = Only(events, EventKind::ClockStep);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].duration, -3600);
    EXPECT_EQ(FormatTimestamp(*steps[0].start.time), "2024-01-01T01:49:59");
    EXPECT_EQ(FormatTimestamp(*steps[0].end.time), "2024-01-01T00:50:00") << "the times as recorded";
    EXPECT_EQ(result.clockSteps, 1u);
    EXPECT_TRUE(Only(events, EventKind::DataGap).empty());

    const std::vector<BehaviourEvent> alarms = Only(events, EventKind::GroupAlarm);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].at.line, 3601u);
    EXPECT_EQ(alarms[1].duration, 900);
    for (const BehaviourEvent& closure : OfPhase(Only(events, EventKind::Closure), EventPhase::End)) {
        if (closure.clam <= 10 && closure.start.line == 3301) {
            EXPECT_EQ(closure.duration, 900) << "clam " << closure.clam;
        }
    }
}

TEST(Scenario, AClockThatJumpsForwardIsAGap)
{
    Capture capture;
    capture.seconds = 1500;
    capture.time = [](int t) { return IsoTime(t < 1000 ? t : t + 3600); };
    capture.gapes = Moving;
    const std::vector<BehaviourEvent> events = Analyse(capture).events;
    ASSERT_EQ(Only(events, EventKind::DataGap).size(), 1u);
    EXPECT_EQ(Only(events, EventKind::DataGap)[0].duration, 3601);
    EXPECT_TRUE(Only(events, EventKind::ClockStep).empty());
}

TEST(Scenario, NoiseAheadOfTheFirstRecordIsOneUnreadableLine)
{
    // A flat sensor on clam 2 from 1000 on, and a closure of clam 4. Record t is line t + 1.
    const auto gapes = [](int clam, int t) {
        if (clam == 2 && t >= 1000)
            return 1300.0;
        return clam == 4 && t >= 1000 && t < 1100 ? kClosed : Moving(clam, t);
    };
    struct Case
    {
        const char* what;
        std::string before;
        std::uint64_t untimed;    // line 1 keeps its values but has no time of its own
        std::uint64_t otherCount; // line 1 has a field too many: its values are left out
    };
    const Case cases[] = {
        {"line noise", std::string("\x05~#\x7f") + "garbage on the line, 30 bytes", 0, 1},
        {"a byte-order mark", "\xEF\xBB\xBF", 1, 0},
    };
    for (const Case& c : cases) {
        const Analysed result = Analyse(Capture{3600, gapes, IsoTime, c.before});
        EXPECT_EQ(result.untimed, c.untimed) << c.what;
        EXPECT_EQ(result.counts.otherFieldCountLines, c.otherCount) << c.what;
        if (c.untimed + c.otherCount > 0) {
            EXPECT_EQ(std::max(result.firstUntimedLine, result.counts.firstOtherFieldCount.line), 1u) << c.what;
        }
        const CaptureFigures& capture = result.summary.Capture();
        ASSERT_TRUE(capture.firstTime) << c.what;
        EXPECT_EQ(FormatTimestamp(*capture.firstTime), "2024-01-01T00:00:01") << c.what;
        EXPECT_EQ(capture.lastClock - capture.firstClock, 3598) << c.what;
        EXPECT_EQ(capture.gaps, 0u) << c.what;
        const std::vector<BehaviourEvent> flat = Only(result.events, EventKind::FlatSensor);
        ASSERT_EQ(flat.size(), 2u) << c.what;
        EXPECT_EQ(flat[0].start.line, 1001u) << c.what;
        EXPECT_EQ(flat[1].duration, 2599) << c.what;
        const std::vector<BehaviourEvent> closure = Only(result.events, EventKind::Closure, 4);
        ASSERT_EQ(closure.size(), 2u) << c.what;
        EXPECT_EQ(closure[1].duration, 100) << c.what;
    }
}

TEST(Scenario, TwitchesAreMicroClosuresAndNeverMakeAGroup)
{
    // Ten clams close for 40 s and reopen for 5, each a little after the other: at every moment
    // eight or more are closed, never for as long as the shortest closure. Clam 12 closes for 90 s.
    const auto gapes = [](int clam, int t) {
        if (clam <= 10 && t >= 1200 && t < 2400 && (t + clam * 4) % 45 < 40)
            return kClosed;
        return clam == 12 && t >= 1500 && t < 1590 ? kClosed : Moving(clam, t);
    };
    const Analysed result = Analyse(Capture{2600, gapes, IsoTime, {}});
    EXPECT_TRUE(Only(result.events, EventKind::GroupAlarm).empty());
    EXPECT_TRUE(Only(result.events, EventKind::Closure, 1).empty());
    EXPECT_GT(result.summary.Clam(1).microClosures, 20u);
    EXPECT_EQ(result.summary.Clam(1).closures, 0u);
    const std::vector<BehaviourEvent> closure = Only(result.events, EventKind::Closure, 12);
    ASSERT_EQ(closure.size(), 2u);
    EXPECT_EQ(At(closure[0].at), 1560) << "known to be a closure once it has lasted a minute";
    EXPECT_EQ(At(closure[0].start), 1500);
    EXPECT_EQ(closure[1].duration, 90);
}

} // namespace
