#include "analysis/GapeReference.h"

#include <algorithm>
#include <cmath>

GapeReference::GapeReference(const OpeningSettings& settings, int clamIndex)
    : m_settings(settings),
      m_fixedClosed(settings.closedReference[clamIndex]),
      m_fixedOpen(settings.openReference[clamIndex]),
      m_bothFixed(m_fixedClosed && m_fixedOpen),
      m_learnSeconds(settings.learnSeconds),
      m_bins(kHighestCount + 1),
      m_low(settings.lowPercentile / 100.0),
      m_high(settings.highPercentile / 100.0)
{
    Update();
}

void GapeReference::Add(int gape, double clock)
{
    ++m_bins[gape];
    if (m_total++ == 0) {
        m_firstClock = clock;
        m_low.First(gape);
        m_high.First(gape);
        Update();
        return;
    }
    const int low = m_low.Bin();
    const int high = m_high.Bin();
    // The counts stay far below 2^63, where the signed conversion is one instruction.
    const auto total = static_cast<double>(static_cast<std::int64_t>(m_total));
    m_low.Added(gape, total, m_bins);
    m_high.Added(gape, total, m_bins);
    if (m_low.Bin() != low || m_high.Bin() != high)
        Update();
}

void GapeReference::Update()
{
    m_open = m_fixedOpen ? *m_fixedOpen : m_high.Bin();
    m_closed = m_fixedClosed ? *m_fixedClosed : std::min<double>(m_low.Bin(), m_open - m_settings.minimumRange);
    m_percentPerCount = m_open > m_closed ? 100.0 / (m_open - m_closed) : 0.0;
}
