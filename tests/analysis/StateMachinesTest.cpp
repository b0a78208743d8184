// The building blocks of the behaviour definitions against plain restatements.
#include "analysis/BandTracker.h"
#include "analysis/GapeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

// The first sample of the longest run of the latest samples whose range is below the width.
std::size_t PlainRunStart(const std::vector<int>& values, double width)
{
    // The vector must hold at least one sample, as size() - 1 wraps round on an empty one.
    std::size_t start = values.size() - 1;
    int low = values[start];
    int high = values[start];
    while (start > 0) {
        low = std::min(low, values[start - 1]);
        high = std::max(high, values[start - 1]);
        // Each older sample widens the range before it is judged, and the first that brings it to
        // the width ends the run without joining it. With width 3 and samples 10, 12, 13, the 12
        // gives a range of 1 and is taken; the 10 gives 3 and stops the walk, so the run starts at
        // the 12.
        if (high - low >= width)
            break;
        --start;
    }
    return start;
}

TEST(BandTracker, RunStartIsTheLongestRunInsideTheBand)
{
    std::mt19937 random(7);
    // With whole-number samples, 1.0 admits only equal values, while 2.5 and 3.0 both admit a
    // range of up to 2. The jump of 60, less a step of at most 2, still exceeds 50, so it starts a
    // new run at every width.
    for (double width : {1.0, 3.0, 2.5, 50.0}) {
        BandTracker band(width);
        std::vector<int> values;
        int level = 1000;
        for (int i = 0; i < 3000; ++i) {
            // Mostly small steps, now and then a jump.
            level += std::uniform_int_distribution<int>(-2, 2)(random);
            if (i % 97 == 0)
                level += 60;
            values.push_back(level);
            band.Add(level, EventMoment{static_cast<std::uint64_t>(i + 1), static_cast<double>(i), std::nullopt});
            // Lines are numbered from 1 and the vector from 0, hence the + 1.
            ASSERT_EQ(band.RunStart().line, PlainRunStart(values, width) + 1) << "width " << width << " sample " << i;
        }
    }
}

TEST(GapeReference, PercentilesOfEverythingSeen)
{
    OpeningSettings settings;
    GapeReference reference(settings, 0);
    std::mt19937 random(11);
    std::vector<int> seen;
    for (int i = 0; i < 5000; ++i) {
        // Two modes far apart, as closed and open valves give.
        const bool closed = std::bernoulli_distribution(0.2)(random);
        const int gape = closed ? std::uniform_int_distribution<int>(20, 90)(random)
                                : std::uniform_int_distribution<int>(1300, 1400)(random);
        reference.Add(gape, i);
        seen.push_back(gape);
        if (i % 250 != 0)
            continue;
        std::vector<int> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = [&](double fraction) {
            // Nearest rank, counted from 1: for 251 samples and 0.05, ceil(12.55) is 13, so the
            // value is sorted[12].
            const std::size_t r = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(fraction * sorted.size())));
            return sorted[r - 1];
        };
        EXPECT_EQ(reference.Scale().open, rank(0.95));
        // The closed reference stays at least 500 below the open one. After a single sample of
        // 1350 both ranks give 1350, so closed is 850 until enough low values have come in.
        EXPECT_EQ(reference.Scale().closed, std::min(rank(0.05), rank(0.95) - 500));
    }
    EXPECT_TRUE(reference.Scale().Learnt(5000));
    EXPECT_FALSE(GapeReference(settings, 0).Scale().Learnt(5000));
}

TEST(GapeReference, PercentilesAtEverySampleFromTheEndsToTheMiddle)
{
    for (const auto& [low, high] : {std::pair{0.0, 100.0}, std::pair{5.0, 95.0}, std::pair{37.5, 62.5}}) {
        OpeningSettings settings;
        settings.lowPercentile = low;
        settings.highPercentile = high;
        // With no minimum range, the closed reference is the bare percentile and can be compared
        // with the rank directly.
        settings.minimumRange = 0;
        GapeReference reference(settings, 0);
        std::mt19937 random(5);
        std::vector<int> sorted;
        for (int i = 0; i < 2000; ++i) {
            // Long stretches at one mode, then the other, so the bins cross the empty stretch both ways.
            const bool closed = (i / 300) % 2 == 1;
            const int gape = closed ? std::uniform_int_distribution<int>(0, 40)(random)
                                    : std::uniform_int_distribution<int>(1500, 2500)(random);
            reference.Add(gape, i);
            // Inserting in place keeps the list sorted, so the ranks can be checked after every
            // sample without sorting again.
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), gape), gape);
            const auto rank = [&](double percent) {
                // Percentile 0 would give rank 0; raising it to 1 picks the smallest sample.
                const auto r = std::max(1.0, std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
                return sorted[static_cast<std::size_t>(r) - 1];
            };
            ASSERT_EQ(reference.Scale().open, rank(high)) << low << "," << high << " sample " << i;
            ASSERT_EQ(reference.Scale().closed, rank(low)) << low << "," << high << " sample " << i;
        }
    }
}

TEST(GapeReference, OpeningBetweenTheReferences)
{
    OpeningSettings settings;
    // Index 3 is the channel number given to the references built below.
    settings.closedReference[3] = 200.0;
    settings.openReference[3] = 1200.0;
    GapeReference fixed(settings, 3);
    EXPECT_EQ(fixed.Scale().Opening(700.0, 0), 50.0);
    EXPECT_EQ(fixed.Scale().Opening(200.0, 0), 0.0);
    // A gape below the closed reference gives 0 rather than a negative opening, whereas one above
    // the open reference is not capped: (1300 - 200) / 1000 is 110 percent.
    EXPECT_EQ(fixed.Scale().Opening(100.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(*fixed.Scale().Opening(1300.0, 0), 110.0);
    // Only the open reference fixed: the closed one is learnt, never nearer than the minimum range.
    settings.closedReference[3].reset();
    GapeReference half(settings, 3);
    for (int t = 0; t <= 600; ++t)
        half.Add(1000, t);
    // The samples alone would put closed at 1000, but the fixed open reference of 1200 less 500
    // holds it at 700. A gape of 950 is then 250 of 500, or 50 percent.
    EXPECT_EQ(half.Scale().closed, 700.0);
    EXPECT_EQ(half.Scale().Opening(950.0, 600), 50.0);
}

} // namespace
