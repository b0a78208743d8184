// The simulator's other modes: a loop-back plug, a silent instrument, the replay of a capture.
#include "FarEnd.h"
#include "SimProcess.h"

#include <gtest/gtest.h>


TEST(ClamsimModes, LoopbackEchoesEveryByteValueAndSendsNothingElse)
{
    SimProcess sim({"--mode", "loopback", "--period", "20"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    // Covers all 256 byte values, including NUL, CR, LF and the control characters that a terminal
    // not in raw mode would translate or act on.
    std::string all;
    for (int value = 0; value < 256; ++value)
        all += static_cast<char>(value);
    port.Send(all);  // 'A' among them: no records follow
    ASSERT_TRUE(sim.WaitForLog("received 'A' (0x41): echoed")) << sim.LogText();
    EXPECT_EQ(port.ReadBytes(all.size()), all);
    EXPECT_EQ(port.ReadFor(200ms), "") << "ten periods after 'A'";
    EXPECT_EQ(sim.Stop(), 0);
    // The total sent is 256, so the echo was not followed by anything the port failed to read.
    EXPECT_EQ(LoggedNumber(sim.LogText(), "exiting: sent "), static_cast<long long>(all.size()));
}

TEST(ClamsimModes, SilenceReadsAndLogsButNeverSends)
{
    SimProcess sim({"--mode", "silence", "--period", "20"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    // The log proves that 'A' was read before the quiet period is measured. Without it, silence
    // could just mean the byte had not arrived yet.
    ASSERT_TRUE(sim.WaitForLog("received 'A' (0x41): silent")) << sim.LogText();
    EXPECT_EQ(port.ReadFor(300ms), "") << "fifteen periods after 'A'";
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(LoggedNumber(sim.LogText(), "exiting: sent "), 0);
}

TEST(ClamsimModes, ReplayTurnsTheCaptureBackIntoWhatWasReceived)
{
    // The monitor stored every LF as CR LF: an instrument's CR LF became CR CR LF.
    const std::string capture("L1,1,2\r\r\nL2,3\r\nx\0y\rz\r\r\nlast", 26);
    // One CR is dropped before each LF, three in all, which takes 26 bytes to 23. The CR between y
    // and z has no LF after it and stays. The lengths are given explicitly because the NUL would
    // otherwise end the strings.
    const std::string received("L1,1,2\r\nL2,3\nx\0y\rz\r\nlast", 23);
    for (const char* period : {"0", "60"}) {
        SCOPED_TRACE(period);
        SimProcess sim({"--mode", "replay:{dir}/capture.txt", "--period", period}, {{"capture.txt", capture}});
        ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
        FarEnd port(sim.Link());
        const auto start = std::chrono::steady_clock::now();
        port.Send("A");
        EXPECT_EQ(port.ReadBytes(received.size()), received);
        // Four pieces have three gaps between them, so at least 180 ms must pass. With period 0 no
        // timing is checked.
        if (std::string(period) == "60") {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 60ms) << "four lines, one per period";
        }
        EXPECT_TRUE(sim.WaitForLog("replay finished")) << sim.LogText();
        // The replay must not start over once the capture has been sent.
        EXPECT_EQ(port.ReadFor(150ms), "");
        EXPECT_EQ(sim.Stop(), 0);
    }
}
