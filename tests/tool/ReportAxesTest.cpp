// The report's axes: round time steps from seconds to years, labels a person reads, value ticks.
#include "analysis/Timestamp.h"
#include "tool/report/ReportAxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The parse result is dereferenced unchecked, so text must be a valid timestamp.
double Civil(const char* text)
{
    return static_cast<double>(ParseTimestamp(text)->civilSeconds);
}

// One line of the tick labels: the main one, or the second line under it.
std::vector<std::string> Labels(const std::vector<AxisTick>& ticks, bool second = false)
{
    std::vector<std::string> labels;
    for (const AxisTick& tick : ticks)
        labels.push_back(second ? tick.second : tick.label);
    return labels;
}

// An axis 1170 pixels wide whose ticks must stand at least 100 pixels apart, so at most 11 steps
// fit. The expected labels below all follow from these two numbers.
constexpr double kPixels = 1170;
constexpr double kSpacing = 100;

TEST(ReportAxes, WallClockStepsFromSecondsToYears)
{
    // Each span gets a round step that keeps the spacing. Over 3599 s, ten minutes are 600 / 3599
    // * 1170 = 195 pixels, while five would be 97.5 and too close. Over the 364 days from
    // November, a 28-day February would be only 90 pixels, so the ticks are two months apart.
    const struct
    {
        const char* from;
        const char* to;
        std::vector<std::string> labels;
        std::vector<std::string> second;
    } cases[] = {
        {"2026-03-01 08:00:00", "2026-03-01 08:00:04", {"08:00:00", "08:00:01", "08:00:02", "08:00:03", "08:00:04"},
         {"2026-03-01", "", "", "", ""}},
        {"2026-03-01 08:00:00", "2026-03-01 08:59:59", {"08:00", "08:10", "08:20", "08:30", "08:40", "08:50"},
         {"2026-03-01", "", "", "", "", ""}},
        // Across midnight: the date where it changes.
        {"2026-03-01 20:17:00", "2026-03-02 06:00:00", {"21:00", "22:00", "23:00", "00:00", "01:00", "02:00", "03:00",
                                                        "04:00", "05:00", "06:00"},
         {"2026-03-01", "", "", "2026-03-02", "", "", "", "", "", ""}},
        // Weeks start on Mondays (2026-03-02 was one).
        {"2026-03-01 08:00:00", "2026-04-28 04:53:15", {"2026-03-02", "2026-03-09", "2026-03-16", "2026-03-23",
                                                        "2026-03-30", "2026-04-06", "2026-04-13", "2026-04-20",
                                                        "2026-04-27"},
         {}},
        {"2025-11-20 00:00:00", "2026-11-19 00:00:00", {"2026-01", "2026-03", "2026-05", "2026-07", "2026-09",
                                                        "2026-11"},
         {}},
        {"1999-06-01 00:00:00", "2031-01-01 00:00:00", {"2000", "2005", "2010", "2015", "2020", "2025", "2030"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + std::string(" to ") + c.to);
        const std::vector<AxisTick> ticks = TimeTicks(TimeAxisKind::WallClock, Civil(c.from), Civil(c.to), kPixels, kSpacing);
        EXPECT_EQ(Labels(ticks), c.labels);
        // An empty list leaves the second line unchecked; it does not say that the line is empty.
        if (!c.second.empty()) {
            EXPECT_EQ(Labels(ticks, true), c.second);
        }
        // Every gap is measured, not just the first, because months and years differ in length.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE((ticks[i].at - ticks[i - 1].at) / (Civil(c.to) - Civil(c.from)) * kPixels, kSpacing);
    }
}

TEST(ReportAxes, ElapsedTime)
{
    // The same spacing rule on a scale that starts at 0: for 50 s, steps of 5 s are 117 pixels
    // apart; for 2.5 days, steps of 6 hours are 117 pixels too.
    const struct
    {
        double to;
        std::vector<std::string> labels;
        // Six empty strings, as in the first case, do require a blank second line, whereas {}
        // skips the check.
        std::vector<std::string> second;
    } cases[] = {
        {3599, {"0:00", "0:10", "0:20", "0:30", "0:40", "0:50"}, {"", "", "", "", "", ""}},
        {50, {"0:00:00", "0:00:05", "0:00:10", "0:00:15", "0:00:20", "0:00:25", "0:00:30", "0:00:35", "0:00:40",
              "0:00:45", "0:00:50"},
         {}},
        {2.5 * 86400, {"00:00", "06:00", "12:00", "18:00", "00:00", "06:00", "12:00", "18:00", "00:00", "06:00", "12:00"},
         {"+0 d", "", "", "", "+1 d", "", "", "", "+2 d", "", ""}},
        {400 * 86400, {"+0 d", "+50 d", "+100 d", "+150 d", "+200 d", "+250 d", "+300 d", "+350 d", "+400 d"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::vector<AxisTick> ticks = TimeTicks(TimeAxisKind::Elapsed, 0, c.to, kPixels, kSpacing);
        EXPECT_EQ(Labels(ticks), c.labels);
        if (!c.second.empty()) {
            EXPECT_EQ(Labels(ticks, true), c.second);
        }
    }
}

TEST(ReportAxes, DurationsAndValueTicks)
{
    EXPECT_EQ(DurationText(4), "4 s");
    EXPECT_EQ(DurationText(3599), "59 min 59 s");
    // A smaller unit that comes to zero is left out.
    EXPECT_EQ(DurationText(3600), "1 h");
    // 57 days are 4924800 s; the other 75200 s are 20 h 53 min, cut down to 20 h rather than
    // rounded up.
    EXPECT_EQ(DurationText(5000000), "57 d 20 h");

    const struct
    {
        double lowest;
        double highest;
        // Negative labels begin with the bytes E2 88 92, the UTF-8 minus sign U+2212, not a
        // hyphen. The literals are split after it because a hex escape would otherwise swallow the
        // digits that follow.
        std::vector<std::string> labels;
    } cases[] = {
        {8.1, 14.9, {"5", "10", "15"}},
        {-30.8, -30.4, {"\xE2\x88\x92" "30.8", "\xE2\x88\x92" "30.6", "\xE2\x88\x92" "30.4"}},
        {7.55, 7.65, {"7.55", "7.60", "7.65"}},
        {-2.3, 4.2, {"\xE2\x88\x92" "5", "0", "5"}},
        {12.5, 12.5, {"11", "12", "13", "14"}},
        {0, 0, {"\xE2\x88\x92" "0.5", "0.0", "0.5"}},
        {-3.4e38, 3.4e38, {"\xE2\x88\x92" "5e+38", "0", "5e+38"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + " to " + std::to_string(c.highest));
        const ValueAxis axis = ValueTicks(c.lowest, c.highest, 3);
        // Ticks may lie outside the values, as 5 and 15 do for 8.1 to 14.9, and a single value
        // such as 12.5 still gets a range around it.
        EXPECT_EQ(Labels(axis.ticks), c.labels);
        // The axis must reach strictly past both the values and the outermost ticks. For 7.55 to
        // 7.65 these coincide, so a margin is needed even there.
        EXPECT_LT(axis.low, std::min(c.lowest, axis.ticks.front().at));
        EXPECT_GT(axis.high, std::max(c.highest, axis.ticks.back().at));
    }
}

} // namespace
