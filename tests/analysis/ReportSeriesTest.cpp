// The series of a capture reduced for a picture: buckets that widen as the capture grows, and
// columns that hold what the behaviour said at their records.
#include "analysis/ReportSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const Timestamp kStart = *ParseTimestamp("2024-01-01 00:00:00");

// A record at second t: temperature t, every clam's gape from gape(clam, t).
std::string Record(double t, const std::function<int(int clam, double t)>& gape)
{
    std::string line = FormatTimestamp(kStart.Plus(t)) + "," + std::to_string(static_cast<long>(t)) +
                       ",45.1,9.2,-30.0,7.8,2.1,1.5,0";
    for (int clam = 1; clam <= kClamCount; ++clam)
        line += "," + std::to_string(gape(clam, t));
    return line + "\r\r\n";
}

int Moving(int clam, double t)
{
    return 1500 + (static_cast<int>(t) * 7 + clam * 13) % 101 - 50;
}

// The series and the events of a capture of one record every `step` seconds over [0, seconds),
// leaving out the records for which skip(t) holds.
struct Reduced : AnalysisListener
{
    ReportSeries series;
    std::vector<BehaviourEvent> events;

    Reduced(double seconds, double step, const std::function<int(int, double)>& gape = Moving,
            const std::function<bool(double)>& skip = [](double) { return false; })
    {
        CaptureAnalysis analysis(AnalysisSettings{}, *this);
        for (double t = 0; t < seconds; t += step) {
            if (skip(t))
                continue;
            const std::string line = Record(t, gape);
            analysis.Feed(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
        }
        analysis.Finish();
    }
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override
    {
        series.OnRecord(record, behaviour);
    }
    void OnEvent(const BehaviourEvent& event) override
    {
        events.push_back(event);
        series.OnEvent(event);
    }
};

constexpr int kColumns = 1000;

TEST(ReportSeries, BucketsWidenWithTheSpanAndEveryColumnHoldsItsOwnStretch)
{
    // From a few records per column to hundreds; the widths double from a tiny one, so every span
    // ends with buckets between a half and a whole of kBuckets over it.
    for (const double seconds : {14000.0, 70000.0, 1400000.0}) {
        SCOPED_TRACE(seconds);
        const double step = 7;
        const Reduced reduced(seconds, step);
        const ReportSeries& series = reduced.series;
        const double span = series.Extent()->last.clock - series.Extent()->first.clock;
        EXPECT_EQ(span, std::ceil(seconds / step) * step - step);
        EXPECT_GE(series.BucketSeconds() * ReportSeries::kBuckets, span);
        EXPECT_LE(series.BucketSeconds() * ReportSeries::kBuckets, 2 * span);
        EXPECT_EQ(series.Extent()->records, static_cast<std::uint64_t>(std::ceil(seconds / step)));

        const std::vector<ReportSpan> columns = series.Columns(kColumns);
        std::uint64_t records = 0;
        const double width = span / kColumns;
        for (int index = 0; index < kColumns; ++index) {
            const ReportSpan& column = columns[index];
            records += column.records;
            ASSERT_TRUE(column.Has(0)) << index;
            // Temperature is the record's second: each column holds its own stretch, give or take
            // the bucket that straddles its edge.
            EXPECT_GE(column.low[0], index * width - series.BucketSeconds() - step) << index;
            EXPECT_LE(column.high[0], (index + 1) * width + series.BucketSeconds()) << index;
            EXPECT_GE(column.Mean(0), column.low[0]);
            EXPECT_LE(column.Mean(0), column.high[0]);
            EXPECT_FALSE(column.gap);
        }
        EXPECT_EQ(records, series.Extent()->records);
        EXPECT_EQ(columns.front().low[0], 0.0f);
        EXPECT_EQ(columns.back().high[0], static_cast<float>(span));
    }
}

TEST(ReportSeries, ColumnsTellTheClosuresAndGapsTheBehaviourReported)
{
    // Clam 5 closed from 1200 s to 1260 s; no records from 3000 s to 4000 s.
    const auto gape = [](int clam, double t) { return clam == 5 && t >= 1200 && t < 1260 ? 100 : Moving(clam, t); };
    const Reduced reduced(5000, 1, gape, [](double t) { return t > 3000 && t < 4000; });
    std::vector<const BehaviourEvent*> closures;
    const BehaviourEvent* gap = nullptr;
    for (const BehaviourEvent& event : reduced.events) {
        if (event.kind == EventKind::Closure && event.phase == EventPhase::End)
            closures.push_back(&event);
        if (event.kind == EventKind::DataGap)
            gap = &event;
    }
    ASSERT_EQ(closures.size(), 1u);
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(reduced.series.Counts().closures[4], 1u);

    const std::vector<ReportSpan> columns = reduced.series.Columns(kColumns);
    const double first = reduced.series.Extent()->first.clock;
    const double width = (reduced.series.Extent()->last.clock - first) / kColumns;
    const double closedFrom = closures[0]->start.clock - first;
    const double closedUntil = closures[0]->end.clock - first;
    for (int index = 0; index < kColumns; ++index) {
        const ReportSpan& column = columns[index];
        const double from = index * width;
        const double to = from + width;
        // Away from the edges by a bucket, a column is wholly inside or outside each episode.
        const double slack = reduced.series.BucketSeconds();
        const bool closed = from >= closedFrom + slack && to <= closedUntil - slack;
        const bool open = to <= closedFrom - slack || from >= closedUntil + slack;
        if (closed || open) {
            EXPECT_EQ(column.ClosedShare(5), closed ? 1.0 : 0.0) << index;
        }
        for (int clam = 1; clam <= kClamCount; ++clam) {
            if (clam != 5) {
                EXPECT_EQ(column.ClosedShare(clam), 0.0) << index;
            }
        }
        const bool inGap = from >= 3000 + slack && to <= 4000 - slack;
        if (inGap || to <= 3000 - slack || from >= 4000 + slack) {
            EXPECT_EQ(column.gap, inGap) << index;
        }
        if (inGap) {
            EXPECT_EQ(column.records, 0u) << index;
        }
    }
}

TEST(ReportSeries, NothingWithoutValues)
{
    ReportSeries series;
    CaptureAnalysis analysis(AnalysisSettings{}, series);
    const std::string lines = "header\r\r\n,,,\r\r\n";
    analysis.Feed(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    analysis.Finish();
    EXPECT_FALSE(series.Extent());
    for (const ReportSpan& column : series.Columns(10))
        EXPECT_EQ(column.records, 0u);
}

} // namespace
