/*
 * Learns the closed and open reference of each clam from its gapes. A record's usable gapes are
 * rounded to whole counts and added to that clam's histogram, where two running percentiles follow
 * them. Only when a percentile moves to another bin is the scale rebuilt and passed on as a
 * change.
 */
#include "analysis/GapeReference.h"

#include <algorithm>
#include <cmath>

GapeReference::GapeReference(const OpeningSettings& settings, int clamIndex)
    : m_settings(settings),
      m_fixedClosed(settings.closedReference[clamIndex]),
      m_fixedOpen(settings.openReference[clamIndex]),
      m_bins(kHighestCount + 1),
      m_low(settings.lowPercentile / 100.0),
      m_high(settings.highPercentile / 100.0)
{
    m_scale.bothFixed = m_fixedClosed && m_fixedOpen;
    m_scale.learnSeconds = settings.learnSeconds;
    Update();
}

bool GapeReference::Add(int gape, double clock)
{
    // The count goes in before the percentiles step, because they read the histogram with this
    // sample in it.
    ++m_bins[gape];
    if (m_total++ == 0) {
        m_scale.sampled = true;
        m_scale.firstClock = clock;
        m_low.First(gape);
        m_high.First(gape);
        Update();
        return true;
    }
    const int low = m_low.Bin();
    const int high = m_high.Bin();
    // The counts stay far below 2^63, where the signed conversion is one instruction.
    const auto total = static_cast<double>(static_cast<std::int64_t>(m_total));
    m_low.Added(gape, total, m_bins);
    m_high.Added(gape, total, m_bins);
    if (m_low.Bin() == low && m_high.Bin() == high)
        return false;
    Update();
    return true;
}

// The open reference comes first because a learnt closed one is held at least the minimum range
// below it. With percentiles at 1190 and 1200 and a minimum range of 100, closed becomes 1100 and
// each count is worth 1 percent.
void GapeReference::Update()
{
    m_scale.open = m_fixedOpen ? *m_fixedOpen : m_high.Bin();
    m_scale.closed =
        m_fixedClosed ? *m_fixedClosed : std::min<double>(m_low.Bin(), m_scale.open - m_settings.minimumRange);
    m_scale.percentPerCount = m_scale.open > m_scale.closed ? 100.0 / (m_scale.open - m_scale.closed) : 0.0;
}

GapeReferences::GapeReferences(const BehaviourSettings& settings) : m_health(settings.health)
{
    m_references.reserve(kClamCount);
    for (int index = 0; index < kClamCount; ++index)
        m_references.emplace_back(settings.opening, index);
}

void GapeReferences::Learn(const CaptureRecord& record, std::vector<Change>& changes)
{
    for (int index = 0; index < kClamCount; ++index) {
        const int channel = kFirstClamChannel + index;
        const float gape = record.value[channel];
        if (record.state[channel] != FieldState::Number || !m_health.InRange(gape))
            continue;
        GapeReference& reference = m_references[index];
        if (reference.Add(GapeReference::Count(gape), record.clock))
            changes.push_back({index + 1, reference.Scale()});
    }
}
