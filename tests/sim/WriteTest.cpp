// Captures made without a terminal and records at simulated time: their date-times, the same bytes
// for the same seed and start whatever the output, the capture's stored form, a file that fails.
#include "FarEnd.h"
#include "RecordCheck.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Written {
    int status = -1;
    std::string bytes;
    std::string stdoutBytes;
    std::string log;
};

// Runs clamsim with `args`, "{file}" standing for a file in its folder, and keeps what it wrote.
Written RunClamsim(std::vector<std::string> args)
{
    for (std::string& arg : args)
        if (arg == "{file}")
            arg = "{dir}/capture";
    SimProcess sim(args);
    Written written;
    written.status = sim.Wait(30s);
    written.bytes = ReadWholeFile(sim.Folder() + "/capture");
    written.stdoutBytes = sim.StdoutText();
    written.log = sim.LogText();
    return written;
}

// Calendar arithmetic by the C library, in a zone-free calendar.
std::int64_t Seconds(const std::string& text)
{
    std::tm fields{};
    EXPECT_NE(::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &fields), nullptr) << text;
    return ::timegm(&fields);
}

std::string Stamp(std::int64_t seconds)
{
    const std::time_t time = seconds;
    std::tm fields{};
    ::gmtime_r(&time, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// What went out on the line, from the capture's stored form: each CR LF back into LF.
std::string AsSent(const std::string& stored)
{
    std::string sent;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n'))
            sent += stored[i];
    return sent;
}

// The zone the tests below run in: one whose clocks change, so that a record clock that went
// through local time would show it.
class ZoneWithDaylightSaving {
public:
    ZoneWithDaylightSaving()
    {
        if (const char* zone = std::getenv("TZ"))
            m_saved = zone;
        ::setenv("TZ", "Europe/Berlin", 1);
    }
    ~ZoneWithDaylightSaving()
    {
        if (m_saved)
            ::setenv("TZ", m_saved->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    std::optional<std::string> m_saved;
};

}  // namespace

TEST(ClamsimWrite, RecordsCarryTheStartPlusTheStepAcrossDaysMonthsAndClockChanges)
{
    const ZoneWithDaylightSaving zone;
    struct Case {
        std::string start;
        std::vector<std::string> timing;
        int count;
        std::int64_t stepMs;
    };
    const Case cases[] = {
        {"2026-03-01 23:59:30", {}, 100, 1000},                         // a day ends
        {"2028-02-28 22:00:00", {"--step", "3600000"}, 30, 3600000},    // a leap day
        {"2027-12-31 23:59:59", {"--period", "250"}, 20, 250},          // the step is the period
        {"2026-03-29T01:59:58", {"--period", "0"}, 5, 1000},            // clocks go forward here
        {"2026-10-25 02:59:59", {"--period", "20", "--step", "600000"}, 8, 600000},  // and back
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.start);
        std::vector<std::string> args = {"--write", "{file}", "--form", "wire", "--seed", "2", "--start", test.start,
                                         "--count", std::to_string(test.count)};
        args.insert(args.end(), test.timing.begin(), test.timing.end());
        const Written written = RunClamsim(args);
        ASSERT_EQ(written.status, 0) << written.log;
        const std::vector<std::string> lines = SplitLines(written.bytes);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(test.count));
        std::string start = test.start;
        start[10] = ' ';
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::vector<double> values = CheckedValues(lines[k]);
            ASSERT_EQ(values.size(), 24u);
            EXPECT_EQ(values[7], k + 1) << "record numbers";
            EXPECT_EQ(lines[k].substr(0, 19), Stamp(Seconds(start) + static_cast<std::int64_t>(k) * test.stepMs / 1000))
                << "record " << k + 1;
        }
    }
}

TEST(ClamsimWrite, SameSeedAndStartGiveTheSameBytesInAFileOnStandardOutputAndOnTheTerminal)
{
    const std::vector<std::string> shape = {"--start", "2026-03-01 08:00:00",
                                            "--group-closure", "at=100,for=200,animals=10",
                                            "--flat-sensor", "sensor=3,at=50", "--dead-animal", "sensor=4,at=60",
                                            "--fault", "zeros:3@10", "--fault", "overlong:500@20"};
    const auto with = [&shape](std::vector<std::string> more, const char* seed = "5") {
        more.insert(more.end(), shape.begin(), shape.end());
        more.insert(more.end(), {"--seed", seed});
        return more;
    };
    const std::vector<std::string> file = {"--write", "{file}", "--count", "1500"};
    const Written capture = RunClamsim(with(file));
    ASSERT_EQ(capture.status, 0) << capture.log;
    EXPECT_EQ(LoggedNumber(capture.log, "wrote "), 1500) << capture.log;
    EXPECT_EQ(RunClamsim(with(file)).bytes, capture.bytes) << "not reproducible";
    EXPECT_EQ(RunClamsim(with({"--write", "-", "--count", "1500"})).stdoutBytes, capture.bytes);
    EXPECT_NE(RunClamsim(with(file, "6")).bytes, capture.bytes);

    // The monitor's text-mode capture: every LF stored as CR LF, so each record ends CR CR LF.
    std::size_t lineEnds = 0;
    for (std::size_t at = capture.bytes.find('\n'); at != std::string::npos; at = capture.bytes.find('\n', at + 1)) {
        ASSERT_GE(at, 2u);
        EXPECT_EQ(capture.bytes.substr(at - 2, 3), "\r\r\n") << "line end at byte " << at;
        ++lineEnds;
    }
    EXPECT_EQ(lineEnds, 1501u) << "1500 records and the overlong line";
    const Written wire = RunClamsim(with({"--write", "{file}", "--count", "1500", "--form", "wire"}));
    EXPECT_EQ(wire.bytes, AsSent(capture.bytes));

    // On the terminal at full speed the same records, faults included, arrive in the same order.
    SimProcess sim(with({"--period", "0"}));
    ASSERT_TRUE(sim.WaitReady()) << sim.LogText();
    FarEnd port(sim.Link());
    port.Send("A");
    EXPECT_TRUE(port.ReadBytes(wire.bytes.size(), 10s) == wire.bytes) << "the terminal got other bytes";
    port.Send("Q");
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(ClamsimWrite, AFileThatCannotBeWrittenEndsWithStatusOneAndItsReason)
{
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/nonexistent-folder/capture.txt", "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        const Written written = RunClamsim({"--write", test.path, "--count", "20000", "--seed", "1"});
        EXPECT_EQ(written.status, 1);
        EXPECT_NE(written.log.find(std::string("cannot write ") + test.path + ": " + test.reason), std::string::npos)
            << written.log;
    }
}
