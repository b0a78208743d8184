// An animal's closed and open references, learnt from the gapes it has shown: percentiles of a
// fixed histogram of whole counts over the scale, kept up to date at every sample in constant time
// and constant memory however long the capture.
#pragma once

#include "analysis/BehaviourSettings.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

class GapeReference
{
public:
    static constexpr int kHighestCount = 2500;

    GapeReference(const OpeningSettings& settings, int clamIndex);

    // gape: a whole count from 0 to kHighestCount.
    void Add(int gape, double clock);
    // Opening in percent (0 at or below the closed reference; above 100 wider than the open one),
    // once the references are known (learnt long enough, or fixed).
    std::optional<double> Opening(double gape, double clock) const
    {
        if (m_percentPerCount == 0.0 || !Learnt(clock))
            return std::nullopt;
        // Below the closed reference is closed, not less: until an animal has been seen closed its
        // closed reference is only the minimum range below the open one.
        return std::max(0.0, (gape - m_closed) * m_percentPerCount);
    }
    double ClosedReference() const { return m_closed; }
    double OpenReference() const { return m_open; }
    // 100 / (open - closed), or 0 when the open reference is not above the closed one.
    double PercentPerCount() const { return m_percentPerCount; }
    bool Learnt(double clock) const
    {
        return m_bothFixed || (m_total > 0 && clock - m_firstClock >= m_learnSeconds);
    }

private:
    // The smallest bin at which the histogram's running count reaches the rank of a fraction.
    class Percentile
    {
    public:
        explicit Percentile(double fraction) : m_fraction(fraction) {}
        // The first sample: the histogram holds only it.
        void First(int bin)
        {
            m_bin = bin;
            m_rank = 1;
            m_rankValue = 1.0;
        }
        // Every later sample; total counts it.
        void Added(int bin, double total, const std::vector<std::uint32_t>& bins)
        {
            // Only a sample below the bin moves it down, and only a higher rank moves it up. Each
            // sample moves the rank by a fraction of one, so the bin moves little, except across
            // the empty stretch between an animal's closed and open gapes.
            if (bin < m_bin) {
                ++m_below;
                while (m_below >= m_rank) {
                    --m_bin;
                    m_below -= bins[m_bin];
                }
            }
            // The rank is max(1, ceil(fraction * total)).
            const double product = m_fraction * total;
            if (!(m_rankValue < product))
                return;
            do
                m_rankValue = static_cast<double>(static_cast<std::int64_t>(++m_rank));
            while (m_rankValue < product);
            while (m_below + bins[m_bin] < m_rank) {
                m_below += bins[m_bin];
                ++m_bin;
            }
        }
        int Bin() const { return m_bin; }

    private:
        double m_fraction;
        int m_bin = 0;
        std::uint64_t m_below = 0; // samples in bins below m_bin
        std::uint64_t m_rank = 0;  // the sample, in the order of the gapes, whose bin is the percentile
        double m_rankValue = 0.0; // m_rank, as the rank's test reads it
    };

    void Update();

    const OpeningSettings& m_settings;
    std::optional<double> m_fixedClosed;
    std::optional<double> m_fixedOpen;
    // Read at every sample, so kept beside the histogram rather than behind the settings.
    bool m_bothFixed;
    double m_learnSeconds;
    std::vector<std::uint32_t> m_bins;
    std::uint64_t m_total = 0;
    double m_firstClock = 0.0;
    Percentile m_low;
    Percentile m_high;
    // The references and the scale as of the last sample, kept so opening costs one multiplication.
    double m_closed = 0.0;
    double m_open = 0.0;
    double m_percentPerCount = 0.0;
};
