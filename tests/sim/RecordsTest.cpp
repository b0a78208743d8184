// Generated records: their format as the monitor decodes it, their values, their start and stop.
#include "FarEnd.h"
#include "RecordCheck.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

// Both separator forms go through the same run. Every byte that arrives after 'A' is gathered in
// `received`, which is later held against the byte count in the log and the transmit log file.
TEST(ClamsimRecords, StreamStartsOnAStaysInScaleAndStopsOnQ)
{
    for (const char* separator : {"comma", "comma-space"}) {
        SCOPED_TRACE(separator);
        SimProcess sim({"--period", "20", "--seed", "7", "--separator", separator, "--tx-log", "{dir}/tx"});
        ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
        FarEnd port(sim.Link());
        ASSERT_TRUE(port.IsOpen());
        // 150 ms is more than seven periods of 20 ms, so a stream that did not wait for 'A' would
        // show here.
        EXPECT_EQ(port.ReadFor(150ms), "") << "records before 'A'";

        port.Send("A");
        std::string received;
        double lastNumber = 0;
        for (int i = 0; i < 20; ++i) {
            const std::optional<std::string> line = port.ReadLine();
            ASSERT_TRUE(line) << "record " << i;
            received += *line;
            const std::vector<double> values = CheckedValues(*line);
            ASSERT_EQ(values.size(), 24u);
            // `lastNumber` starts at 0, so the first record must carry 1, and a lost or repeated
            // record fails at once.
            EXPECT_EQ(values[7], lastNumber + 1) << "the eighth field numbers the records";
            lastNumber = values[7];
            // The date-time has a space of its own at index 10, so the plain comma form is
            // searched from index 11 on.
            if (std::string(separator) == "comma-space")
                EXPECT_NE(line->find(", "), std::string::npos);
            else
                EXPECT_EQ(line->find(' ', 11), std::string::npos);
        }

        port.Send("Q");
        ASSERT_TRUE(sim.WaitForLog("clamsim: received 'Q' (0x51): streaming stopped")) << sim.LogText();
        // The record under way when 'Q' came, finished; then nothing for fifteen periods.
        received += port.ReadFor(100ms);
        EXPECT_EQ(port.ReadFor(300ms), "") << "records after 'Q'";
        EXPECT_EQ(received.back(), '\n') << "'Q' cut a record short";

        // The "exiting" line and the removal of the link belong to the simulator's end, so they
        // are checked only after Stop has waited for it.
        EXPECT_EQ(sim.Stop(), 0);
        const std::string log = sim.LogText();
        EXPECT_NE(log.find("clamsim: received 'A' (0x41): streaming started"), std::string::npos) << log;
        EXPECT_EQ(LoggedNumber(log, "exiting: sent "), static_cast<long long>(received.size())) << log;
        EXPECT_EQ(ReadWholeFile(sim.Folder() + "/tx"), received) << "the transmit log differs from what arrived";
        // symlink_status looks at the link itself. A check that followed it would take a dangling
        // link for no link.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.Link()))) << "link left behind";
    }
}

TEST(ClamsimRecords, WaterDriftsSlowlyWhileClamsOpenAndClose)
{
    // Period 0 sends records without a pause, which makes 4000 of them quick to collect and also
    // shows whether any get lost at that rate.
    SimProcess sim({"--period", "0", "--seed", "3"});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");

    constexpr int kRecords = 4000;
    std::vector<std::vector<double>> records;
    for (int i = 0; i < kRecords; ++i) {
        const std::optional<std::string> line = port.ReadLine(5s);
        ASSERT_TRUE(line) << "record " << i;
        records.push_back(CheckedValues(*line));
        ASSERT_EQ(records.back().size(), 24u);
    }
    port.Send("Q");

    std::array<double, 16> lowest, highest;
    // Both start at the far end of the scale, so the first record's values replace them.
    lowest.fill(2500);
    highest.fill(0);
    int manyClosed = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::vector<double>& values = records[r];
        if (r > 0) {
            EXPECT_EQ(values[7], records[r - 1][7] + 1) << "records lost at full speed";
            EXPECT_LT(std::fabs(values[0] - records[r - 1][0]), 0.5) << "temperature jumps at record " << r;
        }
        int closed = 0;
        for (int clam = 0; clam < 16; ++clam) {
            lowest[clam] = std::min(lowest[clam], values[8 + clam]);
            highest[clam] = std::max(highest[clam], values[8 + clam]);
            // The comparison adds 1 for each clam below 200, so `closed` counts the clams shut in
            // this one record.
            closed += values[8 + clam] < 200;
        }
        // Ten of 16 must be shut in the same record; closures spread over different records do not
        // add up.
        manyClosed += closed >= 10;
    }
    for (int clam = 0; clam < 16; ++clam) {
        EXPECT_LT(lowest[clam], 200) << "clam " << clam + 1 << " never closes";
        EXPECT_GT(highest[clam], 1000) << "clam " << clam + 1 << " never opens";
    }
    EXPECT_GT(manyClosed, 0) << "no stress event closes many clams at once";
    EXPECT_NE(sim.LogText().find("stress event"), std::string::npos);
}

TEST(ClamsimRecords, GivenRecordsGoOutInTurnWithCrLf)
{
    // The first given line ends in LF and the second in CR LF, yet both must go out with CR LF.
    // The third read shows that the list starts over after its last record.
    SimProcess sim({"--records", "{dir}/records.txt", "--period", "20"}, {{"records.txt", "a,1\nb,2\r\n"}});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    for (const char* expected : {"a,1\r\n", "b,2\r\n", "a,1\r\n"})
        EXPECT_EQ(port.ReadLine(), expected);
    EXPECT_EQ(sim.Stop(), 0);
}
