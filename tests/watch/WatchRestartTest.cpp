// What clamtool watch keeps across a restart and what reaches its outlets: the state file beside the
// capture, the broker's last will, and the events --alarm-on chooses, on captures of sixteen
// animals built record by record.
#include "WatchProgram.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <functional>

using testing::HasSubstr;

namespace {

enum class Valve { Open, Closed, Flat };

// One record a second from 2024-01-01 00:00:00, t in [from, to). An open animal moves (1450 to
// 1550), a closed one too, near 100, so that neither is taken for a flat sensor; a flat one stays
// at 1500.
std::string Records(int from, int to, const std::function<Valve(int clam, int t)>& valve)
{
    std::string bytes;
    for (int t = from; t < to; ++t) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-01-01 %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
        bytes += std::string(time) + ",12.5,45.1,9.2,-30.0,7.8,2.1,1.5," + std::to_string(t);
        for (int clam = 1; clam <= 16; ++clam) {
            const int wobble = (t * 7 + clam * 13) % 101;
            const Valve state = valve(clam, t);
            bytes += "," + std::to_string(state == Valve::Flat ? 1500 : state == Valve::Closed ? 100 + wobble % 41 : 1450 + wobble);
        }
        bytes += "\r\r\n";
    }
    return bytes;
}

Valve AllOpen(int, int)
{
    return Valve::Open;
}

// Ten animals closed from 00:02:00 to 00:04:00: with kShort the group alarm is raised at line 181
// (00:03:00) and clears at line 271 (00:04:30).
Valve GroupClosure(int clam, int t)
{
    return clam <= 10 && t >= 120 && t < 240 ? Valve::Closed : Valve::Open;
}

// Clam 5 closes from 00:02:30 to 00:04:10; clam 3's sensor is flat from 00:04:10, which raises
// "flat sensor" at line 311, after the closure has ended.
Valve ClosureThenFlatSensor(int clam, int t)
{
    if (clam == 5 && t >= 150 && t < 250)
        return Valve::Closed;
    return clam == 3 && t >= 250 ? Valve::Flat : Valve::Open;
}

// Thresholds short enough for captures of minutes; no "no data" while a test runs.
const std::vector<std::string> kShort = {"--learn", "60", "--group-time", "60", "--group-clear", "30",
                                         "--flat-time", "60", "--stale", "600"};

const std::string kGroupBegin = "\"event\":\"group alarm\",\"phase\":\"begin\"";
const std::string kGroupEnd = "\"event\":\"group alarm\",\"phase\":\"end\"";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WaitForFile(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 1000; ++i) {
        if (ReadFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

const std::string kHook = Quoted(HOOK_HELPER) + " echo CLAM_EVENT CLAM_PHASE CLAM_CLAM";

// A watch that announced the group alarm ends (killed, or stopped), the capture goes on or starts
// anew while no watch runs, and a new watch starts: it never announces the alarm a second time, and
// its end reaches the outlets once, whenever the alarm clears.
TEST_F(WatchBroker, ARestartNeitherRepeatsTheBeginNorLosesTheEnd)
{
    enum class Away { Nothing, Clears, NewAcquisition };
    const struct {
        const char* name;
        Away away;
        bool kill;
        bool stateOption;
        std::string end;  // the end that reaches the hook
    } cases[] = {
        {"still standing", Away::Nothing, false, false, "\"line\":271," + kGroupEnd},
        {"cleared meanwhile", Away::Clears, true, true, "\"line\":271," + kGroupEnd},
        {"a new acquisition meanwhile", Away::NewAcquisition, true, false, "\"line\":null," + kGroupEnd},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& restart = cases[i];
        SCOPED_TRACE(restart.name);
        const std::string id = "case" + std::to_string(i), topic = "stations/" + id;
        m_capture = id + ".txt";
        const std::string state = restart.stateOption ? m_folder / (id + ".state") : Capture() + ".watch-state";
        std::vector<std::string> options =
            With(kShort, {"--json", "--on-alarm", kHook, "--mqtt", m_broker.Address(), "--topic", topic});
        if (restart.stateOption)
            options = With(options, {"--state", state});
        auto subscriber = Subscribe(m_broker, topic + "/events", m_folder.Path(), "sub" + id);
        const std::string records = Records(0, 320, GroupClosure);
        const std::size_t standing = records.find("2024-01-01 00:03:20");
        Append(records.substr(0, standing));

        auto first = Start(options, "first" + id);
        ASSERT_TRUE(first->WaitForErr("hook: CLAM_PHASE=begin")) << first->Err();
        ASSERT_TRUE(subscriber->WaitForOut(kGroupBegin)) << subscriber->Out();
        ASSERT_TRUE(WaitForFile(state, "group alarm")) << ReadFile(state);
        if (restart.kill)
            first->Kill();
        else
            EXPECT_EQ(first->Stop(), 0);

        if (restart.away == Away::Clears)
            Append(records.substr(standing));
        if (restart.away == Away::NewAcquisition)
            std::ofstream(Capture(), std::ios::trunc | std::ios::binary) << Records(1000, 1400, AllOpen);
        auto second = Start(options, "second" + id);
        ASSERT_TRUE(second->WaitForErr(": following")) << second->Err();
        if (restart.away == Away::Nothing)
            Append(records.substr(standing));
        ASSERT_TRUE(second->WaitForErr("hook: CLAM_PHASE=end")) << second->Err();
        EXPECT_EQ(second->Stop(), 0);

        EXPECT_EQ(Occurrences(first->Err(), "hook: CLAM_PHASE="), 1) << first->Err();
        EXPECT_EQ(Occurrences(second->Err(), "hook: CLAM_PHASE="), 1) << second->Err();
        EXPECT_THAT(second->Err(), HasSubstr(restart.end));
        ASSERT_TRUE(subscriber->WaitForOut(kGroupEnd)) << subscriber->Out();
        EXPECT_EQ(Occurrences(subscriber->Out(), kGroupBegin), 1) << subscriber->Out();
        EXPECT_EQ(Occurrences(subscriber->Out(), kGroupEnd), 1);
        EXPECT_THAT(ReadFile(state), testing::Not(HasSubstr("group alarm"))) << "nothing stands any more";
    }
}

// The station's silence outlasts a watch killed during it: the next one does not raise "no data"
// again, and the line that ends the silence clears it once.
TEST_F(WatchProgram, AStationSilentAcrossARestartIsNotRaisedAgain)
{
    const std::vector<std::string> options = With(kFast, {"--on-alarm", Quoted(HOOK_HELPER) + " echo CLAM_PHASE"});
    Lines(2, 0ms);
    auto first = Start(options, "first");
    ASSERT_TRUE(first->WaitForErr("hook: CLAM_PHASE=begin")) << first->Err();
    ASSERT_TRUE(WaitForFile(Capture() + ".watch-state", "no data"));
    first->Kill();
    auto second = Start(options, "second");
    ASSERT_TRUE(second->WaitForErr(": following"));
    // Longer than the limit (three periods of 0.2 s): silent all along, it is not raised again.
    std::this_thread::sleep_for(1s);
    Lines(1, 0ms);
    ASSERT_TRUE(second->WaitForErr("hook: CLAM_PHASE=end")) << second->Err();
    EXPECT_EQ(second->Stop(), 0);
    EXPECT_EQ(Occurrences(second->Err(), "hook: CLAM_PHASE="), 1) << second->Err();
    EXPECT_THAT(second->Err(), testing::ContainsRegex(R"("event":"no data","phase":"end",[^}]*"duration_s":[0-9])"))
        << "the line ended it, not the restart";
    EXPECT_EQ(Occurrences(second->Out(), ",no data,"), 1) << second->Out();
}

// A new acquisition while watched ends what stood in the old one, said before the new one starts.
TEST_F(WatchProgram, ANewAcquisitionEndsTheAlarmsOfTheOldOne)
{
    auto watch = Start(With(kShort, {"--on-alarm", kHook}));
    ASSERT_TRUE(watch->WaitForErr("waiting for the file to appear"));
    Append(Records(0, 200, GroupClosure));
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=begin")) << watch->Err();
    std::ofstream(Capture(), std::ios::trunc | std::ios::binary) << Records(0, 10, AllOpen);
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=end")) << watch->Err();
    EXPECT_EQ(watch->Stop(), 0);
    EXPECT_THAT(watch->Err(), HasSubstr("\"line\":null," + kGroupEnd +
                                        ",\"clam\":null,\"start\":\"2024-01-01T00:02:00\",\"start_line\":121,\"end\":null"));
    EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_PHASE="), 2) << watch->Err();
    const std::string out = watch->Out();
    const std::size_t end = out.find(",,group alarm,end,,2024-01-01T00:02:00,121,,,,,,,,\r\n");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_LT(end, out.find(",,new acquisition,begin,"));
}

// A state that cannot be used is said so and ignored: the alarm that stands is announced as if there
// were none, and a folder in the state's place is left as it is.
TEST_F(WatchProgram, AStateThatCannotBeUsedIsReportedAndIgnored)
{
    const std::string header = "clamtool watch state 1\nacquisition 100 00000000000000ff\nline 3\n";
    const struct {
        const char* name;
        std::string content;  // empty: a folder
        std::string says;
    } cases[] = {
        {"not a state", "group alarm\n", "not a watch state"},
        {"of a newer format", "clamtool watch state 3\n", "a watch state of format 3, which this clamtool does not read"},
        {"a latch in the first format", header + "latch 121 - - 1 0003\n", "line 4 is not part of a watch state"},
        {"an alarm without its clam", header + "alarm 121 group alarm\n", "line 4 is not part of a watch state"},
        {"an event of no name known", header + "alarm 121 0 - tidal wave\n", "line 4 is not part of a watch state"},
        {"a start that is no time", header + "alarm 121 0 08:00,\"x\" group alarm\n", "line 4 is not part of a watch state"},
        {"cut short", "clamtool watch state 1\nacquisition 100\n", "line 2 is not part of a watch state"},
        {"a folder", "", "is not a regular file"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& bad = cases[i];
        SCOPED_TRACE(bad.name);
        m_capture = "case" + std::to_string(i) + ".txt";
        const std::string state = Capture() + ".watch-state";
        if (bad.content.empty())
            std::filesystem::create_directory(state);
        else
            std::ofstream(state, std::ios::binary) << bad.content;
        Append(Records(0, 200, GroupClosure));
        auto watch = Start(With(kShort, {"--on-alarm", kHook}), m_capture);
        ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=begin")) << watch->Err();
        EXPECT_THAT(watch->Err(), HasSubstr(state + ": " + bad.says + "; it is ignored"));
        EXPECT_EQ(watch->Stop(), 0);
        if (bad.content.empty()) {
            EXPECT_THAT(watch->Err(), HasSubstr(state + ": is not a regular file, and is left as it is"));
            EXPECT_TRUE(std::filesystem::is_directory(state));
        } else {
            EXPECT_THAT(ReadFile(state), HasSubstr("group alarm")) << "replaced by the watch's own";
        }
    }
}

// The retained status reads "offline" once the watch is gone: said by the watch as it stops, by
// the broker's copy of its last will when it is killed.
TEST_F(WatchBroker, TheStatusReadsOfflineOnceTheWatchIsGone)
{
    const struct {
        const char* name;
        bool kill;
        std::string status;
    } cases[] = {
        {"stopped", false,
         R"re(\{"time":"[^"]+","last_line":"[^"]+","record_time":"2024-01-01T00:00:04","record_line":5,)re"
         R"re("state":"offline","alarms":\[\]\})re"},
        {"killed", true,
         R"re(\{"time":null,"last_line":null,"record_time":null,"record_line":null,"state":"offline","alarms":null\})re"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& gone = cases[i];
        SCOPED_TRACE(gone.name);
        const std::string id = "case" + std::to_string(i), topic = "stations/" + id;
        m_capture = id + ".txt";
        Append(Records(0, 5, AllOpen));
        auto subscriber = Subscribe(m_broker, topic + "/status", m_folder.Path(), "sub" + id);
        auto watch = Start({"--mqtt", m_broker.Address(), "--topic", topic}, "watch" + id);
        ASSERT_TRUE(subscriber->WaitForOut("\"record_line\":5,\"state\":\"ok\"")) << subscriber->Out() << watch->Err();
        if (gone.kill)
            watch->Kill();
        else
            EXPECT_EQ(watch->Stop(), 0);
        ASSERT_TRUE(subscriber->WaitForOut("\"state\":\"offline\"")) << subscriber->Out();

        auto retained = std::make_unique<Child>(std::vector<std::string>{"mosquitto_sub", "-p", std::to_string(m_broker.Port()),
                                                                         "-t", topic + "/status", "-C", "1", "-W", "5"},
                                                m_folder.Path(), "retained" + id);
        ASSERT_TRUE(retained->WaitForOut("}"));
        EXPECT_THAT(SplitLines(retained->Out()), testing::ElementsAre(testing::MatchesRegex(gone.status)));
    }
}

// --alarm-on: by default an animal's health reaches the hook and the broker and its closures do
// not; "all" sends them too. The console prints every event either way.
TEST_F(WatchBroker, AlarmOnChoosesWhatReachesTheHookAndTheBroker)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        int closures;  // closure events on the broker and runs of the hook for them
    } cases[] = {
        {"by default", {}, 0},
        {"all", {"--alarm-on", "all"}, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& chosen = cases[i];
        SCOPED_TRACE(chosen.name);
        const std::string id = "case" + std::to_string(i), topic = "stations/" + id;
        m_capture = id + ".txt";
        auto subscriber = Subscribe(m_broker, topic + "/events", m_folder.Path(), "sub" + id);
        auto watch = Start(With(With(kShort, {"--on-alarm", kHook, "--mqtt", m_broker.Address(), "--topic", topic}),
                                chosen.options),
                           "watch" + id);
        ASSERT_TRUE(watch->WaitForErr("waiting for the file to appear"));
        Append(Records(0, 330, ClosureThenFlatSensor));
        // Events arrive in order: the closure's would be there before the flat sensor's.
        ASSERT_TRUE(subscriber->WaitForOut("\"event\":\"flat sensor\",\"phase\":\"begin\",\"clam\":3")) << subscriber->Out();
        EXPECT_EQ(watch->Stop(), 0);
        EXPECT_EQ(Occurrences(subscriber->Out(), "\"event\":\"closure\""), chosen.closures) << subscriber->Out();
        EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_EVENT=closure"), chosen.closures);
        EXPECT_THAT(watch->Err(), HasSubstr("hook: CLAM_EVENT=flat sensor\nclamtool watch: hook: CLAM_PHASE=begin\n"
                                            "clamtool watch: hook: CLAM_CLAM=3"));
        EXPECT_EQ(Occurrences(watch->Out(), ",closure,"), 2) << watch->Out();
    }
}

}  // namespace
