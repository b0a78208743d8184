#include "data/Refresh.h"

#include "ExpectedChannels.h"

#include "data/ChannelTable.h"
#include "data/ProcessData.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Sample = std::pair<int, double>; // channel, value

// Stands in for a strip chart: logs every sample, in call order, into one log shared by all charts.
struct Recorder
{
    int channel = 0;
    std::vector<Sample>* log = nullptr;
    double latest = 0.0;

    double AddSample(double value)
    {
        log->emplace_back(channel, value);
        const double previous = latest;
        latest = value;
        return previous;
    }
};

class RefreshTest : public ::testing::Test
{
protected:
    RefreshTest()
    {
        for (int ch = 0; ch < kChannelCount; ++ch)
            m_charts[ch] = Recorder{ch, &m_log};
    }

    static void Receive(LineStore& store, const std::string& bytes)
    {
        for (char c : bytes)
            store.AppendByte(static_cast<std::uint8_t>(c));
    }
    void Receive(const std::string& bytes) { Receive(m_store, bytes); }

    // The samples of one tick.
    std::vector<Sample> Tick(const LineStore& store, ValueFrame& frame)
    {
        m_log.clear();
        RefreshCharts(store, frame, m_charts);
        return m_log;
    }
    std::vector<Sample> Tick() { return Tick(m_store, m_frame); }

    static std::vector<Sample> InChannelOrder(const std::vector<double>& values)
    {
        std::vector<Sample> samples;
        for (int ch = 0; ch < kChannelCount; ++ch)
            samples.emplace_back(ch, values[ch]);
        return samples;
    }

    LineStore m_store;
    ValueFrame m_frame;
    std::vector<Sample> m_log;
    Recorder m_charts[kChannelCount];
};

const std::string kFullLine = "T,1.5,2,3.25,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24\n";
// The charts' samples of kFullLine, and of the short line "t,9 9\n" after it.
const std::vector<double> kFullLineSamples = {1.5, 2, 3.25, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                              18, 19, 20, 21, 22, 23, 24};
const std::vector<double> kShortLineSamples = {9, 9, 3.25, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                               18, 19, 20, 21, 22, 23, 24};

TEST_F(RefreshTest, BeforeAnyLineEveryChartGetsZero)
{
    EXPECT_EQ(Tick(), InChannelOrder(std::vector<double>(kChannelCount, 0.0)));
}

TEST_F(RefreshTest, ChannelsInOrderSkipEntrySeven)
{
    Receive(kFullLine);
    EXPECT_EQ(Tick(), InChannelOrder(kFullLineSamples));
}

TEST_F(RefreshTest, ShortLineUpdatesOnlyItsChannels)
{
    Receive(kFullLine);
    Tick();
    Receive("t,9 9\n");
    EXPECT_EQ(Tick(), InChannelOrder(kShortLineSamples));
}

TEST_F(RefreshTest, NoNewLineRepeatsTheValues)
{
    Receive(kFullLine);
    Receive("t,5,6"); // under assembly: not seen
    const std::vector<Sample> first = Tick();
    EXPECT_EQ(first, Tick());
    EXPECT_EQ(first.front(), Sample(0, 1.5));
}

TEST_F(RefreshTest, SampleIsTheWidenedFloat)
{
    Receive("tag,0.1\n");
    EXPECT_EQ(Tick().front(), Sample(0, 0.10000000149011612));
}

// Which entry feeds which chart is shown by the lines above; the titles come from the tests' own table.
TEST(ChannelTable, TitlesAreTheExpectedOnes)
{
    for (int ch = 0; ch < kChannelCount; ++ch)
        EXPECT_EQ(kChannels[ch].title, std::string(kExpectedChannels[ch].title));
}

// The process's line store and value frame start empty; what the reader thread appends reaches
// the UI thread's ticks, and the frame kept from tick to tick leaves the channels that a short
// line does not carry as they were.
TEST_F(RefreshTest, ProcessDataCarriesTheReadersLinesIntoEveryTick)
{
    for (std::size_t k = 0; k < ValueFrame::Size(); ++k)
        EXPECT_EQ(TheValueFrame()[k], 0.0f);
    EXPECT_TRUE(TheLineStore().Snapshot().Empty());

    const auto readerReceives = [](const std::string& bytes) {
        std::thread([&bytes] { Receive(TheLineStore(), bytes); }).join();
    };
    readerReceives(kFullLine);
    EXPECT_EQ(Tick(TheLineStore(), TheValueFrame()), InChannelOrder(kFullLineSamples));
    readerReceives("t,9 9\n");
    EXPECT_EQ(Tick(TheLineStore(), TheValueFrame()), InChannelOrder(kShortLineSamples));
}

} // namespace
