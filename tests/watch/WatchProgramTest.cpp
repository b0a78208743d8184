// clamtool watch as the operator runs it: a capture written line by line, the alarm command, and
// a real MQTT broker with a subscriber that checks what arrives.
#include "WatchProgram.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using testing::HasSubstr;

namespace {

TEST_F(WatchProgram, SilenceRaisesNoDataOnceAndLinesClearItWithTheCommandRunOnceForEach)
{
    const std::string hook = Quoted(HOOK_HELPER) + " echo CLAM_EVENT CLAM_PHASE CLAM_CAPTURE";
    auto watch = Start(With(kFast, {"--on-alarm", hook}));
    ASSERT_TRUE(watch->WaitForErr("waiting for the file to appear"));
    Lines(5);
    ASSERT_TRUE(watch->WaitForOut(",no data,begin,", 5s));
    std::this_thread::sleep_for(1500ms);
    Lines(3);
    ASSERT_TRUE(watch->WaitForOut(",no data,end,", 5s));
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=end", 5s));
    EXPECT_EQ(Occurrences(watch->Out(), ",no data,begin,"), 1) << watch->Out();
    EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_PHASE=begin"), 1);
    EXPECT_THAT(watch->Err(), HasSubstr("hook: {\"time\":"));
    EXPECT_THAT(watch->Err(), HasSubstr("hook: CLAM_CAPTURE=" + Capture()));
    EXPECT_EQ(watch->Stop(), 0);
}

// One code path: what the watch prints from a capture that grows is what `events` finds in the
// whole file (with the watch's own events besides), and the group alarm runs the command once as
// it is raised and once as it clears, with the animals in its environment.
TEST_F(WatchProgram, TheLiveEventsAreTheBatchEventsAndTheGroupAlarmRunsTheCommand)
{
    const std::string whole = m_folder / "whole.txt";
    auto sim = std::make_unique<Child>(std::vector<std::string>{CLAMSIM_PATH, "--write", whole, "--count", "2400", "--seed",
                                                                "7", "--start", "2026-03-01 08:00:00", "--calm",
                                                                "--group-closure", "at=20m,for=10m,animals=10"},
                                       m_folder.Path(), "clamsim");
    for (int i = 0; i < 500 && sim->Running(); ++i)
        std::this_thread::sleep_for(10ms);
    auto batch = std::make_unique<Child>(std::vector<std::string>{CLAMTOOL_PATH, "events", whole}, m_folder.Path(), "events");
    ASSERT_TRUE(batch->WaitForOut("group alarm,end", 10s)) << batch->Err();
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    // A backlog of 1000 records, then the rest in pieces that cut lines anywhere.
    std::size_t at = 0;
    for (int line = 0; line < 1000; ++line)
        at = bytes.find('\n', at) + 1;
    Append(bytes.substr(0, at));
    auto watch = Start({"--stale", "600", "--on-alarm", Quoted(HOOK_HELPER) + " echo CLAM_EVENT CLAM_PHASE CLAM_ANIMALS"});
    ASSERT_TRUE(watch->WaitForErr(": following"));
    for (const std::size_t piece = 7777; at < bytes.size(); at += piece) {
        Append(bytes.substr(at, piece));
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=end", 10s)) << watch->Err();
    EXPECT_EQ(watch->Out(), batch->Out()) << "the watch's header and rows are those of events";
    EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_EVENT=group alarm"), 2) << watch->Err();
    EXPECT_THAT(watch->Err(), HasSubstr("hook: CLAM_PHASE=begin\nclamtool watch: hook: CLAM_ANIMALS=1 2 3"));
    EXPECT_THAT(watch->Err(), HasSubstr("hook: {\"time\":\"2026-03-01T08:25:00\",\"line\":1501,\"event\":\"group alarm\""));
}

// What the capture held at the start: its events are printed, and of its alarms only one that
// still stands runs the command (once); one that has come and gone does not.
TEST_F(WatchProgram, OnlyAnAlarmStillStandingAfterTheBacklogRunsTheCommand)
{
    const std::string whole = m_folder / "whole.txt";
    auto sim = std::make_unique<Child>(std::vector<std::string>{CLAMSIM_PATH, "--write", whole, "--count", "3400", "--seed",
                                                                "5", "--start", "2026-03-01 08:00:00", "--calm",
                                                                "--group-closure", "at=20m,for=10m,animals=10",
                                                                "--group-closure", "at=40m,for=10m,animals=10"},
                                       m_folder.Path(), "clamsim");
    for (int i = 0; i < 500 && sim->Running(); ++i)
        std::this_thread::sleep_for(10ms);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Up to 08:47: the first alarm has cleared, the second one stands.
    std::size_t at = 0;
    for (int line = 0; line < 47 * 60; ++line)
        at = bytes.find('\n', at) + 1;
    Append(bytes.substr(0, at));
    auto watch = Start({"--stale", "600", "--on-alarm", Quoted(HOOK_HELPER) + " echo CLAM_PHASE"});
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=begin", 10s)) << watch->Err();
    EXPECT_THAT(watch->Err(), HasSubstr("hook: {\"time\":\"2026-03-01T08:45:00\""));
    // The end of the standing alarm, run after anything the backlog could have run, shows that
    // the one that came and went ran nothing.
    Append(bytes.substr(at));
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_PHASE=end", 10s)) << watch->Err();
    EXPECT_EQ(Occurrences(watch->Out(), ",group alarm,begin,"), 2) << watch->Out();
    EXPECT_EQ(Occurrences(watch->Out(), ",group alarm,end,"), 2);
    EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_PHASE=begin"), 1) << watch->Err();
    EXPECT_EQ(Occurrences(watch->Err(), "hook: CLAM_PHASE=end"), 1) << watch->Err();
}

TEST_F(WatchProgram, JsonGivesOneObjectPerEvent)
{
    Lines(2, 0ms);
    auto watch = Start(With(kFast, {"--json"}));
    ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"begin\"", 5s));
    std::ofstream(Capture(), std::ios::trunc).close();
    Lines(2);
    ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"end\"", 5s));
    watch->Stop();
    const std::vector<std::string> lines = SplitLines(watch->Out());
    ASSERT_EQ(lines.size(), 3u) << watch->Out();
    // Every member, null where the watch knows nothing of it: only a cleared silence has a length.
    const std::string unknown = R"("clam":null,"start":null,"start_line":null,"end":null,"end_line":null,"duration_s":)";
    const std::string noGroup = R"(,"lowest_opening_pct":null,"closed":null,"healthy":null,"needed":null,"animals":null\})";
    EXPECT_THAT(lines[0], testing::MatchesRegex(R"(\{"time":"[-0-9T:+]+","line":null,"event":"no data","phase":"begin",)" +
                                                unknown + "null" + noGroup));
    EXPECT_THAT(lines[1], testing::MatchesRegex(R"(\{"time":"[-0-9T:+]+","line":null,"event":"new acquisition","phase":"begin",)" +
                                                unknown + "null" + noGroup));
    EXPECT_THAT(lines[2], testing::MatchesRegex(R"(\{"time":"[-0-9T:+]+","line":null,"event":"no data","phase":"end",)" +
                                                unknown + "[0-9.]+" + noGroup));
    EXPECT_THAT(watch->Err(), HasSubstr("; a new acquisition starts"));
}

// The monitor keeps the capture under a new name at a new start and begins an empty one: the kept
// file's last line (out of order, so that it gives a row) is read before the new file is followed
// as a new acquisition. With nothing due for ten minutes, the stop ends the wait at once.
TEST_F(WatchProgram, ACaptureKeptAtANewStartIsReadToItsEndAndTheNewOneFollowed)
{
    Lines(3, 0ms);
    auto watch = Start({"--stale", "600"});
    ASSERT_TRUE(watch->WaitForErr(": following"));
    std::string last = "2024-05-01 11:00:00,1,2,3,4,5,6,7,3";
    for (int clam = 1; clam < 16; ++clam)
        last += ",1500";
    Append(last + ",1003\n");
    std::filesystem::rename(Capture(), m_folder / "test-20240501-120000.txt");
    Lines(2, 0ms);
    ASSERT_TRUE(watch->WaitForOut(",new acquisition,begin,")) << watch->Err();
    EXPECT_EQ(watch->Stop(1s), 0);
    const std::string out = watch->Out();
    const std::size_t step = out.find(",4,clock step,end,");
    ASSERT_NE(step, std::string::npos) << out;
    EXPECT_LT(step, out.find(",new acquisition,begin,"));
    EXPECT_THAT(watch->Err(), HasSubstr("a new acquisition starts"));
}

// The store's commit is one of the watch's timers: what arrived is in the store a second later,
// though nothing more comes and nothing else is due for ten minutes.
TEST_F(WatchProgram, WhatArrivedIsCommittedToTheStoreWithoutWaitingForMore)
{
    auto watch = Start({"--stale", "600", "--db", m_folder / "s.db"});
    ASSERT_TRUE(watch->WaitForErr("waiting for the file to appear"));
    Lines(3, 0ms);
    std::string table;
    for (int attempt = 0; attempt < 50 && table.find("test.txt,3,") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(200ms);
        Child read({CLAMTOOL_PATH, "table", "--db", m_folder / "s.db"}, m_folder.Path(), "table");
        while (read.Running())
            std::this_thread::sleep_for(10ms);
        table = read.Out();
    }
    EXPECT_NE(table.find("test.txt,3,"), std::string::npos) << table << watch->Err();
    EXPECT_EQ(watch->Stop(), 0);
}

// The command hangs; the watch goes on printing, ends it after the time-out and says so.
TEST_F(WatchProgram, AHangingCommandNeverHoldsUpTheWatch)
{
    auto watch = Start(With(kFast, {"--on-alarm", Quoted(HOOK_HELPER) + " hang 60", "--hook-timeout", "2"}));
    Lines(3);
    ASSERT_TRUE(watch->WaitForOut(",no data,begin,", 5s));
    const auto resumed = std::chrono::steady_clock::now();
    Lines(1, 0ms);
    ASSERT_TRUE(watch->WaitForOut(",no data,end,", 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - resumed, 1s);
    ASSERT_TRUE(watch->WaitForErr("did not end within 2 s and was ended", 10s, 2)) << watch->Err();
    EXPECT_EQ(watch->Stop(), 0);
}

TEST_F(WatchProgram, ACommandThatFailsOrDoesNotExistIsReported)
{
    auto watch = Start(With(kFast, {"--on-alarm", "no-such-alarm-command"}));
    ASSERT_TRUE(watch->WaitForErr("failed: the shell found no such command (exit status 127)", 5s)) << watch->Err();
    auto failing = Start(With(kFast, {"--on-alarm", "exit 4"}), "failing");
    ASSERT_TRUE(failing->WaitForErr("failed with exit status 4", 5s)) << failing->Err();
    EXPECT_TRUE(watch->Running());
}

TEST_F(WatchProgram, RepeatRemindsWhileTheAlarmStands)
{
    auto watch = Start(With(kFast, {"--on-alarm", Quoted(HOOK_HELPER) + " echo CLAM_REMINDER", "--repeat", "0.02"}));
    ASSERT_TRUE(watch->WaitForErr("hook: CLAM_REMINDER=2", 10s)) << watch->Err();
    EXPECT_EQ(Occurrences(watch->Out(), ",no data,begin,"), 1);
}

TEST_F(WatchProgram, BadOptionsGiveTheUsage)
{
    const struct {
        std::vector<std::string> options;
        std::string says;
    } cases[] = {
        {{"--stale", "0"}, "wants a duration above 0"},
        {{"--stale"}, "--stale"},
        {{"--bogus"}, "--bogus"},
        {{"--mqtt", "nohostport", "--topic", "t"}, "wants HOST:PORT"},
        {{"--mqtt", "127.0.0.1:1883"}, "and --topic go together"},
        {{"--repeat", "x"}, "--repeat"},
        {{"--alarm-on", "group alarm,closures"},
         "'closures' is no event's name; the names are \"closure\", \"flat sensor\", \"stuck open\", \"out of range\", "
         "\"no data\", \"data gap\", \"clock step\", \"group alarm\", \"group undetermined\", \"new acquisition\", "
         "\"acknowledged\", \"health\" and \"all\""},
        {{"--alarm-on", "group alarm,,no data"}, "'' is no event's name"},
        {{"--alarm-on", "micro-closure"}, "'micro-closure' is no event's name"},
        {{"--state", Capture()}, "not the capture"},
        {{"--state", m_folder.Path()}, "wants a file, not the folder"},
    };
    for (const auto& bad : cases) {
        auto watch = Start(bad.options);
        for (int i = 0; i < 500 && watch->Running(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(watch->Stop(), 2) << bad.options[0];
        EXPECT_THAT(watch->Err(), HasSubstr(bad.says));
        EXPECT_THAT(watch->Err(), HasSubstr("Try 'clamtool watch --help'")) << bad.options[0];
    }
}

TEST_F(WatchBroker, EveryEventArrivesInOrderAndTheStatusIsRetained)
{
    auto subscriber = Subscribe(m_broker, "stations/north/events", m_folder.Path(), "checker");
    auto watch = StartPublishing({"--alarm-on", "all"});
    ASSERT_TRUE(watch->WaitForErr("mqtt: connected to " + m_broker.Address()));
    for (int episode = 0; episode < 3; ++episode) {
        ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"begin\"", 5s, episode + 1));
        if (episode == 1)
            std::ofstream(Capture(), std::ios::trunc).close();
        Lines(2);
        ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"end\"", 5s, episode + 1))
            << watch->Out() << watch->Err();
    }
    const std::vector<std::string> printed = SplitLines(watch->Out());
    ASSERT_TRUE(subscriber->WaitForOut("stations/north/events", 5s, static_cast<int>(printed.size())));
    EXPECT_EQ(Payloads(subscriber->Out(), "stations/north/events"), printed);

    auto status = std::make_unique<Child>(std::vector<std::string>{"mosquitto_sub", "-p", std::to_string(m_broker.Port()),
                                                                   "-t", "stations/north/status", "-C", "1", "-W", "5"},
                                          m_folder.Path(), "status");
    ASSERT_TRUE(status->WaitForOut("}", 5s));
    EXPECT_THAT(SplitLines(status->Out()),
                testing::ElementsAre(testing::MatchesRegex(
                    R"re(\{"time":"[^"]+","last_line":"[^"]+","record_time":"2024-05-01T12:00:00","record_line":[0-9]+,)re"
                    R"re("state":"(ok|alarm)","alarms":\[.*\]\})re")));
    EXPECT_EQ(watch->Stop(), 0);
}

// The README's example: mosquitto_pub reads the event from standard input, so the data never
// becomes part of a command line.
TEST_F(WatchBroker, TheAlarmCommandCanPublishWithMosquittoPub)
{
    auto subscriber = Subscribe(m_broker, "stations/north/events", m_folder.Path(), "operator");
    const std::string hook = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(m_broker.Port()) +
                             " -t stations/north/events -q 1 -s";
    auto watch = Start(With(kFast, {"--json", "--on-alarm", hook}));
    ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"begin\"", 5s));
    Lines(2);
    ASSERT_TRUE(subscriber->WaitForOut("\"event\":\"no data\",\"phase\":\"end\"", 5s)) << watch->Err();
    EXPECT_EQ(Payloads(subscriber->Out(), "stations/north/events"), SplitLines(watch->Out()));
}

TEST_F(WatchBroker, ABrokerDownAtTheStartGetsWhatWasRaisedMeanwhile)
{
    m_broker.Stop();
    auto watch = StartPublishing();
    ASSERT_TRUE(watch->WaitForErr("cannot connect (Connection refused); retrying"));
    ASSERT_TRUE(watch->WaitForOut("\"event\":\"no data\",\"phase\":\"begin\"", 5s));
    ASSERT_TRUE(m_broker.Start());
    auto subscriber = Subscribe(m_broker, "stations/north/events", m_folder.Path(), "late");
    // A subscriber that comes later finds nothing queued for it; the retained status tells it.
    ASSERT_TRUE(watch->WaitForErr("mqtt: connected to", 15s));
    Lines(2);
    ASSERT_TRUE(subscriber->WaitForOut("\"event\":\"no data\",\"phase\":\"end\"", 5s)) << subscriber->Out();
    EXPECT_EQ(Occurrences(watch->Err(), "cannot connect"), 1) << "said once while it lasts";
}

TEST_F(WatchBroker, ABrokerRestartLosesNoAlarmRaisedMeanwhile)
{
    const std::string begin = "\"phase\":\"begin\"";
    auto subscriber = Subscribe(m_broker, "stations/north/events", m_folder.Path(), "keeper");
    // A silence of two seconds before "no data": the alarm is raised while the broker is down, not
    // while it is still shutting down (what it took in then is the broker's to keep).
    auto watch = Start({"--period", "0.2", "--stale", "2", "--json", "--mqtt", m_broker.Address(), "--topic",
                        "stations/north"});
    ASSERT_TRUE(watch->WaitForErr("mqtt: connected to"));
    Lines(8);
    // A slow start may have raised "no data" before the first line: what was printed so far has
    // reached the subscriber before the broker goes.
    const int beginsBefore = Occurrences(watch->Out(), begin);
    ASSERT_TRUE(subscriber->WaitForOut(begin, 5s, beginsBefore)) << subscriber->Out();
    m_broker.Stop();
    ASSERT_TRUE(watch->WaitForErr("lost the connection", 5s)) << watch->Err();
    ASSERT_TRUE(watch->WaitForOut(begin, 5s, beginsBefore + 1));
    EXPECT_EQ(Occurrences(subscriber->Out(), begin), beginsBefore);
    ASSERT_TRUE(m_broker.Start());
    ASSERT_TRUE(subscriber->WaitForOut(begin, 20s, beginsBefore + 1)) << watch->Err();
    Lines(2);
    ASSERT_TRUE(subscriber->WaitForOut("\"event\":\"no data\",\"phase\":\"end\"", 5s, beginsBefore + 1));
    const std::vector<std::string> printed = SplitLines(watch->Out());
    std::vector<std::string> received = Payloads(subscriber->Out(), "stations/north/events");
    // At least once: a message in flight when the broker went may come twice.
    received.erase(std::unique(received.begin(), received.end()), received.end());
    EXPECT_EQ(received, printed);
}

}  // namespace
