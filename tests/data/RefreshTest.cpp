#include "data/Refresh.h"

#include "ExpectedChannels.h"

#include "data/ChannelTable.h"
#include "data/ProcessData.h"

#include <gtest/gtest.h>

#include <string>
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

    void Receive(const std::string& bytes)
    {
        for (char c : bytes)
            m_store.AppendByte(static_cast<std::uint8_t>(c));
    }

    // The samples of one tick.
    std::vector<Sample> Tick()
    {
        m_log.clear();
        RefreshCharts(m_store, m_frame, m_charts);
        return m_log;
    }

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

TEST_F(RefreshTest, BeforeAnyLineEveryChartGetsZero)
{
    EXPECT_EQ(Tick(), InChannelOrder(std::vector<double>(kChannelCount, 0.0)));
}

TEST_F(RefreshTest, ChannelsInOrderSkipEntrySeven)
{
    Receive(kFullLine);
    EXPECT_EQ(Tick(), InChannelOrder({1.5, 2, 3.25, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                      21, 22, 23, 24}));
}

TEST_F(RefreshTest, ShortLineUpdatesOnlyItsChannels)
{
    Receive(kFullLine);
    Tick();
    Receive("t,9 9\n");
    EXPECT_EQ(Tick(), InChannelOrder({9, 9, 3.25, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                      22, 23, 24}));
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

TEST(ChannelTable, TitlesAndEntries)
{
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(kChannels[ch].title, std::string(kExpectedChannels[ch].title));
        EXPECT_EQ(kChannels[ch].entry, std::size_t(ch < 7 ? ch : ch + 1));
    }
}

// They start empty, and what is put in through one call is there at the next: the reader thread
// and the UI thread reach them separately.
TEST(ProcessData, OneInstanceEachFromStartToExit)
{
    for (std::size_t k = 0; k < ValueFrame::Size(); ++k)
        EXPECT_EQ(TheValueFrame()[k], 0.0f);
    EXPECT_TRUE(TheLineStore().Snapshot().Empty());

    for (char c : std::string("1,2\n"))
        TheLineStore().AppendByte(static_cast<std::uint8_t>(c));
    const LineSnapshot line = TheLineStore().Snapshot();
    EXPECT_EQ(std::string(line.Text(), line.Length()), "1,2\n");
    TheValueFrame()[3] = 1.5f;
    EXPECT_EQ(TheValueFrame()[3], 1.5f);
    TheValueFrame()[3] = 0.0f;
}

} // namespace
