/*
 * Condenses a capture of any length into a fixed number of time buckets for a report. Each record
 * with values is added to the bucket its clock falls in, counted from the first record; when the
 * clock passes the last bucket, neighbours are merged and the width doubles. Events add the counts
 * of closures and alarms and mark the buckets a data gap covers. Columns then merges the buckets
 * into as many columns as are asked for.
 */
#include "analysis/ReportSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The first width: a power of two, so that widening keeps the bucket edges exact.
constexpr double kFirstWidth = 1.0 / 1024.0;

} // namespace

// Infinities the wrong way round let the first value replace both bounds, and let an empty span
// merge without effect. A series without values keeps low above high.
ReportSpan::ReportSpan()
{
    low.fill(std::numeric_limits<float>::infinity());
    high.fill(-std::numeric_limits<float>::infinity());
}

void ReportSpan::Add(int series, float value)
{
    low[series] = std::min(low[series], value);
    high[series] = std::max(high[series], value);
    sum[series] += value;
    ++values[series];
}

// The other span must be the later one, since its closing state replaces this one's.
void ReportSpan::Merge(const ReportSpan& other)
{
    for (int series = 0; series < kReportSeriesCount; ++series) {
        low[series] = std::min(low[series], other.low[series]);
        high[series] = std::max(high[series], other.high[series]);
        sum[series] += other.sum[series];
        values[series] += other.values[series];
    }
    // A span without records, such as one holding only a gap, has no state at its end and must not
    // wipe the state known before it.
    if (other.records > 0) {
        closedAtEnd = other.closedAtEnd;
        doubtedAtEnd = other.doubtedAtEnd;
        noDataAtEnd = other.noDataAtEnd;
        undeterminedAtEnd = other.undeterminedAtEnd;
        unjudgedAtEnd = other.unjudgedAtEnd;
        alarmAtEnd = other.alarmAtEnd;
    }
    records += other.records;
    for (int clam = 0; clam < kClamCount; ++clam)
        closed[clam] += other.closed[clam];
    doubted |= other.doubted;
    noData |= other.noData;
    unjudged |= other.unjudged;
    alarm = alarm || other.alarm;
    undetermined = undetermined || other.undetermined;
    gap = gap || other.gap;
}

ReportSeries::ReportSeries() : m_buckets(kBuckets), m_width(kFirstWidth) {}

// Buckets 0 and 1 become 0, 2 and 3 become 1, and so on. Going upwards, each target is written
// only after its own pair has been read. The freed upper half is reset, or its old contents would
// count twice.
void ReportSeries::Widen()
{
    for (std::size_t index = 0; index < m_buckets.size() / 2; ++index) {
        ReportSpan merged = m_buckets[2 * index];
        merged.Merge(m_buckets[2 * index + 1]);
        m_buckets[index] = merged;
    }
    std::fill(m_buckets.begin() + m_buckets.size() / 2, m_buckets.end(), ReportSpan{});
    m_width *= 2;
}

// May widen the buckets, so an index obtained before this call can be stale after it. The extent
// must be set, as its first clock is the origin.
std::size_t ReportSeries::Reach(double clock)
{
    const double offset = std::max(0.0, clock - m_extent->first.clock);
    while (offset / m_width >= static_cast<double>(m_buckets.size()))
        Widen();
    return std::min(static_cast<std::size_t>(offset / m_width), m_buckets.size() - 1);
}

void ReportSeries::OnRecord(const CaptureRecord& record, const Behaviour& behaviour)
{
    if (record.kind != LineKind::Values)
        return;
    const EventMoment now{record.line, record.clock, record.time, record.capture};
    // Set before the bucket is looked up, which measures from the first record's clock.
    if (!m_extent)
        m_extent = ReportExtent{now, now, std::nullopt, 0};
    m_extent->last = now;
    if (record.time && !m_extent->timed)
        m_extent->timed = now;
    ++m_extent->records;

    ReportSpan& bucket = m_buckets[Reach(record.clock)];
    ++bucket.records;
    for (int channel = 0; channel < kWaterChannelCount; ++channel)
        if (record.Usable(channel))
            bucket.Add(channel, record.value[channel]);
    std::uint16_t closed = 0;
    std::uint16_t doubted = 0;
    std::uint16_t noData = 0;
    std::uint16_t unjudged = 0;
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const int channel = kFirstClamChannel + clam - 1;
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << (clam - 1));
        const ClamBehaviour& state = behaviour.Clam(clam);
        if (state.Valve() == ValveState::Closed) {
            ++bucket.closed[clam - 1];
            closed |= bit;
        }
        // A clam without data is not also counted as doubted, so the two sets do not overlap
        // within one record.
        if (state.NoData())
            noData |= bit;
        else if (!state.Healthy())
            doubted |= bit;
        if (!record.Usable(channel))
            continue;
        // The opening the behaviour judged this gape by: the same references, the same clock.
        const std::optional<double> opening = state.Reference().Opening(record.value[channel], record.clock);
        if (opening)
            bucket.Add(channel, static_cast<float>(*opening));
        else
            unjudged |= bit;
    }
    // The plain fields gather whatever occurred during the bucket, while the ones at the end are
    // overwritten by each record, so the last one stands.
    bucket.doubted |= doubted;
    bucket.noData |= noData;
    bucket.unjudged |= unjudged;
    bucket.alarm = bucket.alarm || behaviour.Group().Standing();
    bucket.undetermined = bucket.undetermined || behaviour.Group().Undetermined();
    bucket.closedAtEnd = closed;
    bucket.doubtedAtEnd = doubted;
    bucket.noDataAtEnd = noData;
    bucket.unjudgedAtEnd = unjudged;
    bucket.alarmAtEnd = behaviour.Group().Standing();
    bucket.undeterminedAtEnd = behaviour.Group().Undetermined();
}

void ReportSeries::OnEvent(const BehaviourEvent& event)
{
    // Only beginnings are counted, so an event that also reports its end counts once.
    if (event.phase == EventPhase::Begin && event.kind == EventKind::Closure)
        ++m_counts.closures[event.clam - 1];
    if (event.phase == EventPhase::Begin && event.kind == EventKind::GroupAlarm)
        ++m_counts.alarms;
    if (event.kind != EventKind::DataGap || !m_extent)
        return;
    // The gap's last record is in, its next one not yet: widen for the later one first.
    const std::size_t last = Reach(event.end.clock);
    // Both ends are included, so a gap within a single bucket still marks it.
    for (std::size_t index = Reach(event.start.clock); index <= last; ++index)
        m_buckets[index].gap = true;
}

std::vector<ReportSpan> ReportSeries::Columns(int count) const
{
    std::vector<ReportSpan> columns(static_cast<std::size_t>(std::max(count, 1)));
    if (!m_extent)
        return columns;
    const double span = m_extent->last.clock - m_extent->first.clock;
    for (std::size_t index = 0; index < m_buckets.size(); ++index) {
        const ReportSpan& bucket = m_buckets[index];
        if (bucket.records == 0 && !bucket.gap)
            continue;
        // A bucket goes whole into the column that holds its middle. With a width of 1, a span of
        // 10 and 5 columns, bucket 3 has its middle at 3.5 and lands in column 1. The last
        // bucket's middle can lie beyond the span, hence the clamp; a span of zero puts everything
        // in column 0.
        const double middle = (static_cast<double>(index) + 0.5) * m_width;
        const double column = span > 0 ? std::floor(middle / span * static_cast<double>(columns.size())) : 0.0;
        const std::size_t at = static_cast<std::size_t>(std::clamp(column, 0.0, static_cast<double>(columns.size() - 1)));
        columns[at].Merge(bucket);
    }
    return columns;
}
