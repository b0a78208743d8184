// Generated records: their format as the monitor decodes it, their values, their start and stop.
#include "FarEnd.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Scale {
    const char* name;
    double low, high;
};
// The charts' scales, in record order.
constexpr std::array<Scale, 7> kWaterScales{{{"Temperature", -15, 50},
                                              {"Conductivity", 0, 110},
                                              {"Dissolved Oxygen", 0, 50},
                                              {"Depth", -200, 50},
                                              {"pH", 0, 14},
                                              {"Turbidity", -10, 10},
                                              {"Chlorophyll", -5, 5}}};

// "2026-12-22 14:03:05"
bool IsDateTime(const std::string& field)
{
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (field.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(field[i])) : field[i] != shape[i])
            return false;
    return true;
}

// The value fields of a record as the monitor splits them: after the leading field (up to the
// first comma) at runs of commas and spaces.
std::vector<double> CheckedValues(const std::string& line)
{
    std::vector<double> values;
    EXPECT_LE(line.size(), 399u) << line;
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
    const std::string body = line.substr(0, line.size() - 2);
    EXPECT_EQ(body.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << body;
    const std::size_t comma = body.find(',');
    EXPECT_TRUE(IsDateTime(body.substr(0, comma))) << body;
    std::size_t pos = comma + 1;
    while (pos < body.size()) {
        const std::size_t start = body.find_first_not_of(", ", pos);
        if (start == std::string::npos)
            break;
        const std::size_t end = std::min(body.find_first_of(", ", start), body.size());
        const std::string field = body.substr(start, end - start);
        char* stop = nullptr;
        values.push_back(std::strtod(field.c_str(), &stop));
        EXPECT_EQ(*stop, '\0') << "not a number: " << field;
        pos = end;
    }
    EXPECT_EQ(values.size(), 24u) << body;
    if (values.size() != 24)
        return values;
    for (std::size_t i = 0; i < kWaterScales.size(); ++i) {
        EXPECT_GE(values[i], kWaterScales[i].low) << kWaterScales[i].name << " in " << body;
        EXPECT_LE(values[i], kWaterScales[i].high) << kWaterScales[i].name << " in " << body;
    }
    for (std::size_t i = 8; i < 24; ++i) {
        EXPECT_EQ(values[i], std::floor(values[i])) << body;
        EXPECT_GE(values[i], 0) << body;
        EXPECT_LE(values[i], 2500) << body;
    }
    return values;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(ClamsimRecords, StreamStartsOnAStaysInScaleAndStopsOnQ)
{
    for (const char* separator : {"comma", "comma-space"}) {
        SCOPED_TRACE(separator);
        SimProcess sim({"--period", "20", "--seed", "7", "--separator", separator, "--tx-log", "{dir}/tx"});
        ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
        FarEnd port(sim.Link());
        ASSERT_TRUE(port.IsOpen());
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
            EXPECT_EQ(values[7], lastNumber + 1) << "the eighth field numbers the records";
            lastNumber = values[7];
            if (std::string(separator) == "comma-space")
                EXPECT_NE(line->find(", "), std::string::npos);
            else
                EXPECT_EQ(line->find(' ', 11), std::string::npos);
        }

        port.Send("Q");
        received += port.ReadFor(200ms);
        EXPECT_EQ(port.ReadFor(300ms), "") << "records after 'Q'";
        EXPECT_EQ(received.back(), '\n') << "'Q' cut a record short";

        EXPECT_EQ(sim.Stop(), 0);
        const std::string log = sim.LogText();
        EXPECT_NE(log.find("clamsim: received 'A' (0x41): streaming started"), std::string::npos) << log;
        EXPECT_NE(log.find("clamsim: received 'Q' (0x51): streaming stopped"), std::string::npos) << log;
        EXPECT_EQ(LoggedNumber(log, "exiting: sent "), static_cast<long long>(received.size())) << log;
        EXPECT_EQ(ReadWholeFile(sim.Folder() + "/tx"), received) << "the transmit log differs from what arrived";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.Link()))) << "link left behind";
    }
}

TEST(ClamsimRecords, WaterDriftsSlowlyWhileClamsOpenAndClose)
{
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
            closed += values[8 + clam] < 200;
        }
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
    SimProcess sim({"--records", "{dir}/records.txt", "--period", "20"}, {{"records.txt", "a,1\nb,2\r\n"}});
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    for (const char* expected : {"a,1\r\n", "b,2\r\n", "a,1\r\n"})
        EXPECT_EQ(port.ReadLine(), expected);
    EXPECT_EQ(sim.Stop(), 0);
}
