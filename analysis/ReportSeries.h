// A capture's series reduced for a picture in one pass and fixed memory: the water-quality values
// and every animal's opening as smallest, largest and mean per time bucket, with what the behaviour
// analysis said in each bucket (closed animals, doubted sensors, the group alarm, gaps in the data).
//
// The time span is not known until the end, so the buckets start narrow at the first record and
// double in width (neighbours merged) whenever a record falls beyond the last one. At the end at
// least half of them cover the span, so a picture of up to kBuckets / 2 columns has a bucket for
// every column.
#pragma once

#include "analysis/CaptureAnalysis.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Series 0 to 6 are the water-quality channels (their values), 7 to 22 the clams (opening, %).
constexpr int kReportSeriesCount = kChannelCount;

// One stretch of time: each series' smallest, largest and mean value, and what the behaviour said
// at its records. Counts of 32 bits: a bucket holds about a two-thousandth of a capture's records.
struct ReportSpan
{
    std::array<float, kReportSeriesCount> low;
    std::array<float, kReportSeriesCount> high;
    std::array<double, kReportSeriesCount> sum{};
    std::array<std::uint32_t, kReportSeriesCount> values{};
    std::uint32_t records = 0;
    std::array<std::uint32_t, kClamCount> closed{}; // records at which clam n (index n-1) was closed
    std::uint16_t doubted = 0;  // bit n-1: clam n's sensor was flat, stuck open or out of range
    std::uint16_t noData = 0;   // bit n-1: clam n had no data (its gape missing or not a number)
    std::uint16_t unjudged = 0; // bit n-1: clam n had a gape here but no opening yet (still learning)
    bool alarm = false;         // the group alarm stood at a record here
    bool undetermined = false;  // no healthy animal was left at a record here
    bool gap = false;           // part of a gap in the data lies here
    // The state at the last record here, which holds until the next record.
    std::uint16_t closedAtEnd = 0;
    std::uint16_t doubtedAtEnd = 0;
    std::uint16_t noDataAtEnd = 0;
    std::uint16_t unjudgedAtEnd = 0;
    bool alarmAtEnd = false;
    bool undeterminedAtEnd = false;

    ReportSpan();
    bool Has(int series) const { return values[series] > 0; }
    double Mean(int series) const { return sum[series] / values[series]; }
    // The share of the records here at which clam (1 to 16) was closed.
    double ClosedShare(int clam) const { return records > 0 ? static_cast<double>(closed[clam - 1]) / records : 0.0; }
    void Add(int series, float value);
    void Merge(const ReportSpan& other);
};

// Where the records lie: the first and the last with values, and the first that carries a time.
struct ReportExtent
{
    EventMoment first;
    EventMoment last;
    std::optional<EventMoment> timed;
    std::uint64_t records = 0; // lines with values
};

// How often the behaviour reported the start of a closure (per clam) and of a group alarm.
struct ReportCounts
{
    std::array<std::uint64_t, kClamCount> closures{};
    std::uint64_t alarms = 0;
};

class ReportSeries : public AnalysisListener
{
public:
    static constexpr int kBuckets = 4096;

    ReportSeries();

    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent& event) override;

    // Nothing when no line carried values.
    const std::optional<ReportExtent>& Extent() const { return m_extent; }
    const ReportCounts& Counts() const { return m_counts; }
    // The span from the first to the last record in `count` equal columns (at most kBuckets / 2),
    // each bucket in the column its middle falls in.
    std::vector<ReportSpan> Columns(int count) const;
    double BucketSeconds() const { return m_width; }

private:
    // Index of the bucket a clock reading falls in, widening the buckets until it fits.
    std::size_t Reach(double clock);
    void Widen();

    std::vector<ReportSpan> m_buckets;
    double m_width;
    std::optional<ReportExtent> m_extent;
    ReportCounts m_counts;
};
