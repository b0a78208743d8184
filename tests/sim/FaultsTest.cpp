// Faults on demand: through the control FIFO, on standard input and scheduled on the command line.
#include "FarEnd.h"
#include "SimProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

void WriteControl(const std::string& fifo, const std::string& line)
{
    // Opening a FIFO for writing blocks until some process has it open for reading, so this waits
    // for the simulator if need be.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string text = line + "\n";
    // The command and its line break go out in one write, so the reader cannot be handed half a
    // command by this side.
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

bool LinkExists(const std::string& path)
{
    // Checks the directory entry itself without following it, so a dangling link still counts as
    // present.
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

}  // namespace

TEST(ClamsimFaults, ControlCommandsShapeTheStream)
{
    // The period is long: after the first record only the commands make lines.
    SimProcess sim({"--record", "T,1,2,3,4", "--period", "60000", "--control", "{dir}/control"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    const std::string fifo = sim.Folder() + "/control";
    const std::string record = "T,1,2,3,4\r\n";
    FarEnd port(sim.Link());
    port.Send("A");
    // Takes the one record that 'A' brings at once. The next periodic one is 60 seconds away, so
    // it cannot mix with the lines the commands produce.
    EXPECT_EQ(port.ReadLine(), record);

    // The commands are written in order before the check reads anything. A fault that alters a
    // record needs a burst after it to supply that record.
    struct Case {
        std::vector<std::string> commands;
        std::function<void(FarEnd&)> check;
    };
    const Case cases[] = {
        {{"overlong 1000"},
         [](FarEnd& far) {
             const std::optional<std::string> line = far.ReadLine();
             ASSERT_TRUE(line);
             // The requested 1000 bytes include the CR but not the LF: the line read is 1001 bytes
             // long, with the CR at index 999.
             EXPECT_EQ(line->size(), 1001u);
             EXPECT_EQ((*line)[999], '\r');
         }},
        {{"zeros 5", "burst 1"},
         [&](FarEnd& far) { EXPECT_EQ(far.ReadLine(), "T,1,2," + std::string(5, '\0') + "3,4\r\n"); }},
        {{"nolf", "burst 2"}, [&](FarEnd& far) { EXPECT_EQ(far.ReadLine(), "T,1,2,3,4\rT,1,2,3,4\r\n"); }},
        {{"garbage 10", "burst 1"},
         [&](FarEnd& far) {
             const std::optional<std::string> line = far.ReadLine();
             ASSERT_TRUE(line);
             // The ten bytes come in front of an intact record of 11, so the line is 21 bytes
             // long. This also requires that the garbage holds no LF, which would end the line
             // early.
             EXPECT_EQ(line->size(), 10 + record.size());
             EXPECT_EQ(line->substr(10), record);
         }},
        {{"burst 50"},
         [&](FarEnd& far) {
             // The assertion stops at the first wrong record; otherwise each missing one would
             // cost a full read time-out.
             for (int i = 0; i < 50; ++i)
                 ASSERT_EQ(far.ReadLine(), record) << "burst record " << i;
         }},
    };
    // A record asked for after what was looked at: anything else sent before it comes in front of it.
    const auto expectOnlyTheMarkerRecordNext = [&](const char* what) {
        // The marker must be the very next line. A leftover byte from the fault would be read in
        // front of it and break the comparison.
        WriteControl(fifo, "burst 1");
        EXPECT_EQ(port.ReadLine(), record) << what;
    };
    // All cases share one simulator and one port, so a fault that stayed in force would also spoil
    // the cases after it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.commands.front());
        for (const std::string& command : test.commands)
            WriteControl(fifo, command);
        test.check(port);
        expectOnlyTheMarkerRecordNext("more than the fault asked for");
    }

    // Both sending commands are given while the simulator is silent, and the mode is restored
    // before the marker is requested. Had either been put off instead of dropped, its output would
    // appear ahead of the marker.
    WriteControl(fifo, "mode silence");
    WriteControl(fifo, "garbage 5");
    WriteControl(fifo, "start");
    WriteControl(fifo, "mode instrument");
    EXPECT_TRUE(sim.WaitForLog("garbage 5: refused in silence mode")) << sim.LogText();
    EXPECT_TRUE(sim.WaitForLog("start: ignored in silence mode")) << sim.LogText();
    expectOnlyTheMarkerRecordNext("sent in silence mode");
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(LinkExists(fifo)) << "the FIFO it made is left behind";
}

TEST(ClamsimFaults, ScheduledFaultsRunOnceTheirRecordIsOut)
{
    // The number after @ counts regular records. Records 1 and 2 come out plain, then the extra
    // line of 500 bytes and its LF, then record 3. After that, nolf strips the LF from record 4,
    // so records 4 and 5 are read as one line, and the hang-up follows record 5.
    SimProcess sim({"--record", "T,1", "--period", "20", "--fault", "overlong:500@2", "--fault", "nolf@3",
                    "--fault", "hangup@5", "--after-hangup", "exit"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    EXPECT_EQ(port.ReadLine(), "T,1\r\n");
    EXPECT_EQ(port.ReadLine(), "T,1\r\n");
    const std::optional<std::string> overlong = port.ReadLine();
    ASSERT_TRUE(overlong);
    EXPECT_EQ(overlong->size(), 501u);
    EXPECT_EQ(port.ReadLine(), "T,1\r\n");
    EXPECT_EQ(port.ReadLine(), "T,1\rT,1\r\n");
    EXPECT_TRUE(port.SeesHangup());
    // No stop is requested: the simulator has to end by itself after the hang-up, with status 0
    // and its link removed.
    EXPECT_EQ(sim.Wait(), 0) << sim.LogText();
    EXPECT_FALSE(LinkExists(sim.Link()));
}

TEST(ClamsimFaults, HangupReopensAtTheLinkAndReconnectsAreHarmless)
{
    SimProcess sim({"--period", "20"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    // The monitor opens and closes the port over and over, not always with a 'Q'.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The port is closed at the end of each round without a 'Q', so the next round opens a
        // terminal whose stream was never told to stop.
        FarEnd port(sim.Link());
        ASSERT_TRUE(port.IsOpen());
        port.Send("A");
        port.ReadLine();  // may be the tail of a line sent while the port was closed
        const std::optional<std::string> line = port.ReadLine();
        ASSERT_TRUE(line);
        // The first read may return only part of a line, so the length is checked on the second.
        EXPECT_GT(line->size(), 100u);
    }

    // The link's target is noted before the hang-up, to show afterwards that the same link leads
    // to a different terminal.
    const std::filesystem::path before = std::filesystem::read_symlink(sim.Link());
    FarEnd port(sim.Link());
    port.Send("A");
    ASSERT_TRUE(port.ReadLine());
    sim.Command("hangup");
    EXPECT_TRUE(port.SeesHangup());
    // The log line has to be awaited before the link is read again; the hang-up alone does not
    // show that the link has been replaced.
    ASSERT_TRUE(sim.WaitForLog("reopened as")) << sim.LogText();
    EXPECT_NE(std::filesystem::read_symlink(sim.Link()), before);

    FarEnd again(sim.Link());
    // 100 ms is five periods, long enough for a stream that carried over from the old terminal to
    // show itself.
    EXPECT_EQ(again.ReadFor(100ms), "") << "the new terminal streams before 'A'";
    again.Send("A");
    const std::optional<std::string> line = again.ReadLine();
    ASSERT_TRUE(line);
    EXPECT_GT(line->size(), 100u);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(ClamsimFaults, FloodReportsExactlyTheBytesItSent)
{
    SimProcess sim({"--flood", "0.3", "--seed", "1"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Reading goes on while the flood runs, so that a full terminal buffer does not hold the
    // simulator back. The 10 second limit ends the loop if the closing log line does not appear.
    while (sim.LogText().find("flood ended") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        received += port.ReadFor(20ms);
    const std::string log = sim.LogText();
    ASSERT_NE(log.find("flood ended"), std::string::npos) << log;
    const long long flooded = LoggedNumber(log, "flood ended: sent ");
    // What the terminal still holds of the flood, which the simulator reports once it has all gone out.
    const long long held = flooded - static_cast<long long>(received.size());
    // If more was received than reported, the difference is negative and is held at 0; converted
    // to an unsigned size it would become a huge count. The comparison of totals below still fails
    // in that case.
    received += port.ReadBytes(static_cast<std::size_t>(std::max(held, 0LL)));
    EXPECT_GT(received.size(), 100000u);
    EXPECT_EQ(flooded, static_cast<long long>(received.size()));
    // The flood must finish with a whole line, even though it is ended by time.
    EXPECT_EQ(received.back(), '\n');
    EXPECT_EQ(sim.Stop(), 0);
    // The total at exit equals the flood's own count only if nothing was sent before or after it.
    EXPECT_EQ(LoggedNumber(sim.LogText(), "exiting: sent "), flooded) << "the flood goes on after its time";
}
