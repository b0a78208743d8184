#include "analysis/GapeReference.h"

#include <algorithm>
#include <cmath>

void GapeReference::Percentile::Added(int bin, std::uint64_t total, const std::vector<std::uint32_t>& bins)
{
    if (bin < m_bin)
        ++m_below;
    // The rank, max(1, ceil(fraction * total)), grows by at most one per sample.
    while (m_rank < 1 || static_cast<double>(m_rank) < m_fraction * static_cast<double>(total))
        ++m_rank;
    const std::uint64_t rank = m_rank;
    // Each sample moves the rank by a fraction of one, so the bin moves little, except across
    // the empty stretch between an animal's closed and open gapes.
    while (m_below >= rank) {
        --m_bin;
        m_below -= bins[m_bin];
    }
    while (m_below + bins[m_bin] < rank) {
        m_below += bins[m_bin];
        ++m_bin;
    }
}

GapeReference::GapeReference(const OpeningSettings& settings, int clamIndex)
    : m_settings(settings),
      m_fixedClosed(settings.closedReference[clamIndex]),
      m_fixedOpen(settings.openReference[clamIndex]),
      m_bins(kHighestCount + 1),
      m_low(settings.lowPercentile / 100.0),
      m_high(settings.highPercentile / 100.0)
{
    Update();
}

void GapeReference::Add(int gape, double clock)
{
    if (m_total == 0)
        m_firstClock = clock;
    ++m_bins[gape];
    ++m_total;
    const int low = m_low.Bin();
    const int high = m_high.Bin();
    m_low.Added(gape, m_total, m_bins);
    m_high.Added(gape, m_total, m_bins);
    if (m_low.Bin() != low || m_high.Bin() != high || m_total == 1)
        Update();
}

void GapeReference::Update()
{
    m_open = m_fixedOpen ? *m_fixedOpen : m_high.Bin();
    m_closed = m_fixedClosed ? *m_fixedClosed : std::min<double>(m_low.Bin(), m_open - m_settings.minimumRange);
    m_percentPerCount = m_open > m_closed ? 100.0 / (m_open - m_closed) : 0.0;
}

bool GapeReference::Learnt(double clock) const
{
    if (m_fixedClosed && m_fixedOpen)
        return true;
    return m_total > 0 && clock - m_firstClock >= m_settings.learnSeconds;
}

std::optional<double> GapeReference::Opening(double gape, double clock) const
{
    if (m_percentPerCount == 0.0 || !Learnt(clock))
        return std::nullopt;
    // Below the closed reference is closed, not less: until an animal has been seen closed its
    // closed reference is only the minimum range below the open one.
    return std::max(0.0, (gape - m_closed) * m_percentPerCount);
}
