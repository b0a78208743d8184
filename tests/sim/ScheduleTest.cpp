// Scheduled clam behaviour on the wire: group closures, flat sensors and dead animals in exactly
// the records their options name, whatever the clams do around them.
#include "RecordCheck.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one Generate run yields. `stamps` and `gapes` run in parallel from index 0, while the
// methods take record and sensor numbers that count from 1.
struct Records {
    std::vector<std::string> stamps;
    std::vector<std::array<double, 16>> gapes;  // [record - 1][sensor - 1]
    std::string log;

    // Works on a copy, since nth_element reorders what it is given. With an even count it takes
    // the upper of the two middle values: index 600 of 1200. At least one record is needed, which
    // is why the tests assert the count first.
    double Median(int sensor) const
    {
        std::vector<double> values;
        for (const auto& record : gapes)
            values.push_back(record[sensor - 1]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
    // Shut: below a fifth of its usual (median) gape; the clams are open most of the time.
    bool Shut(int record, int sensor) const { return gapes[record - 1][sensor - 1] < 0.2 * Median(sensor); }
    // Highest minus lowest value over records `first` to `last`.
    double Range(int sensor, int first, int last) const
    {
        double low = 2500, high = 0;
        for (int record = first; record <= last; ++record) {
            low = std::min(low, gapes[record - 1][sensor - 1]);
            high = std::max(high, gapes[record - 1][sensor - 1]);
        }
        return high - low;
    }
};

// `count` records from 08:00:00 on, one a second unless `args` say otherwise.
Records Generate(std::vector<std::string> args, int count)
{
    // Because of --write, SimProcess adds no --link. The fixed seed and start make each run
    // repeatable, so the tests can name exact records and times.
    args.insert(args.end(), {"--write", "{dir}/capture", "--form", "wire", "--count", std::to_string(count), "--seed",
                             "11", "--start", "2026-03-01 08:00:00"});
    SimProcess sim(args);
    Records records;
    // The capture is read only once the process has ended, so that it is complete.
    EXPECT_EQ(sim.Wait(30s), 0) << sim.LogText();
    records.log = sim.LogText();
    for (const std::string& line : SplitLines(ReadWholeFile(sim.Folder() + "/capture"))) {
        const std::vector<double> values = CheckedValues(line);
        // A line without 24 values ends the reading early. The short `gapes` then fails the size
        // assertion each test makes before it indexes any record.
        if (values.size() != 24)
            return records;
        records.stamps.push_back(line.substr(0, 19));
        std::array<double, 16> gapes;
        // The first eight values are not gapes; sensor 1 is at index 8 and sensor 16 at index 23.
        std::copy(values.begin() + 8, values.end(), gapes.begin());
        records.gapes.push_back(gapes);
    }
    EXPECT_EQ(records.gapes.size(), static_cast<std::size_t>(count));
    return records;
}

// The sensors that the log names after `prefix`, e.g. "(sensors 3, 7, 12)".
std::vector<int> LoggedSensors(const std::string& log, const std::string& prefix)
{
    std::vector<int> sensors;
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos)
        return sensors;
    // Takes the text between the prefix and the next ')'. That bracket is searched for from the
    // start of the prefix, so the prefix itself must hold none. stoi skips the space after each
    // comma.
    std::istringstream list(log.substr(at + prefix.size(), log.find(')', at) - at - prefix.size()));
    for (std::string item; std::getline(list, item, ',');)
        sensors.push_back(std::stoi(item));
    return sensors;
}

}  // namespace

TEST(ClamsimSchedule, GroupClosureShutsTheDrawnAnimalsInExactlyItsRecords)
{
    // Calm clams: nothing but the closure shuts any of them.
    const Records records = Generate({"--calm", "--group-closure", "at=10m,for=5m,animals=10"}, 1200);
    ASSERT_EQ(records.gapes.size(), 1200u);
    const std::vector<int> drawn = LoggedSensors(records.log, "group closure 1: 10 animals (sensors ");
    ASSERT_EQ(drawn.size(), 10u) << records.log;
    const std::set<int> closing(drawn.begin(), drawn.end());
    // Ten numbers in the log could still name a sensor twice; the set shows that they differ.
    EXPECT_EQ(closing.size(), 10u);
    for (int record = 1; record <= 1200; ++record)
        for (int sensor = 1; sensor <= 16; ++sensor) {
            // Record 1 stands at 0 s, so 10 min, or 600 s, is record 601. Five minutes are 300
            // records, which makes 900 the last shut one. Every other record and sensor must be
            // open.
            const bool scheduled = record >= 601 && record <= 900 && closing.count(sensor);
            ASSERT_EQ(records.Shut(record, sensor), scheduled) << "record " << record << ", sensor " << sensor;
        }
    EXPECT_EQ(records.stamps[600], "2026-03-01 08:10:00") << "the first shut record";
    EXPECT_EQ(records.stamps[900], "2026-03-01 08:15:00") << "the first open one after";
    // Index 900 is record 901: the clams must be back near their usual gape in the very first
    // record after the closure.
    for (int sensor : closing)
        EXPECT_GT(records.gapes[900][sensor - 1], 0.9 * records.Median(sensor)) << "sensor " << sensor << " reopens";
}

TEST(ClamsimSchedule, SpreadClosingsHoldThroughTheClamsOwnRhythmsAndStressEvents)
{
    // Half a second a record: 50 s are 100 records.
    const Records records =
        Generate({"--step", "500", "--group-closure", "at=50s,for=25s,sensors=1-3+16,spread=3s"}, 4000);
    ASSERT_EQ(records.gapes.size(), 4000u);
    const int sensors[] = {1, 2, 3, 16};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(sensors[i]);
        // The closure starts at 50 s, record 101. The 3 s of spread set the four sensors one
        // second, or two records, apart: 101, 103, 105 and 107. Each stays shut for 25 s, or 50
        // records, so sensor 16 is shut from 107 to 156.
        const int first = 101 + 2 * i;
        for (int record = first; record < first + 50; ++record)
            ASSERT_TRUE(records.Shut(record, sensors[i])) << "record " << record;
        // Index `first + 49` is record `first + 50`, the first one after this sensor's closure.
        EXPECT_GT(records.gapes[first + 49][sensors[i] - 1], 0.9 * records.Median(sensors[i])) << "no reopening";
    }
    EXPECT_EQ(records.stamps[100], "2026-03-01 08:00:50");
    // Around it the clams live as before: each of them shuts on its own now and then.
    for (int sensor = 1; sensor <= 16; ++sensor) {
        bool shutElsewhere = false;
        // The last scheduled closing ends at record 156, so a shut record from 200 on is the
        // clam's own doing or a stress event's.
        for (int record = 200; record <= 4000 && !shutElsewhere; ++record)
            shutElsewhere = records.Shut(record, sensor);
        EXPECT_TRUE(shutElsewhere) << "sensor " << sensor << " never shuts by itself";
    }
}

TEST(ClamsimSchedule, FlatSensorsAndDeadAnimalsStopMovingAndAreLeftOutOfGroupClosures)
{
    // At one record a second, `at=200,for=300` covers records 201 to 500.
    const Records records = Generate({"--no-stress", "--flat-sensor", "sensor=5,at=200,for=300", "--flat-sensor",
                                      "sensor=7,at=0", "--dead-animal", "sensor=6,at=300", "--group-closure",
                                      "at=1000,for=60"},
                                     1500);
    ASSERT_EQ(records.gapes.size(), 1500u);
    EXPECT_EQ(records.log.find("stress event"), std::string::npos) << records.log;

    EXPECT_LE(records.Range(5, 201, 500), 2) << "flat";
    // Index 199 is record 200, the last one that moved; index 200 is the first flat one.
    EXPECT_LE(std::abs(records.gapes[200][4] - records.gapes[199][4]), 1) << "stuck at the value it showed last";
    EXPECT_GT(records.Range(5, 1, 200), 20) << "moving before";
    EXPECT_GT(records.Range(5, 501, 1500), 20) << "moving after";
    EXPECT_LE(records.Range(7, 1, 1500), 2) << "flat from the first record";

    // Dead: wider than the animal ever opened, and still once it got there.
    double widest = 0;
    // Records 1 to 300 are those before the death at 300 s; index 5 is sensor 6.
    for (int record = 1; record <= 300; ++record)
        widest = std::max(widest, records.gapes[record - 1][5]);
    // Starting at 340 leaves the dead animal 39 records to reach its final gape.
    EXPECT_LE(records.Range(6, 340, 1500), 2);
    EXPECT_GT(records.gapes[339][5], widest);

    // Of 16 animals only 6 and 7 are left out. Sensor 5 was flat just until record 500, so it can
    // be drawn again at 1000 s.
    EXPECT_NE(records.log.find("group closure 1: only 14 animals are neither dead nor flat"), std::string::npos)
        << records.log;
    const std::vector<int> drawn = LoggedSensors(records.log, "group closure 1: 14 animals (sensors ");
    ASSERT_EQ(drawn.size(), 14u) << records.log;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 6) + std::count(drawn.begin(), drawn.end(), 7), 0);
    for (int sensor : drawn)
        for (int record = 1001; record <= 1060; ++record)
            ASSERT_TRUE(records.Shut(record, sensor)) << "record " << record << ", sensor " << sensor;
    // Record 1030 lies in the middle of the closure.
    EXPECT_FALSE(records.Shut(1030, 6)) << "a dead animal closes no more";
}
