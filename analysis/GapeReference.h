// An animal's closed and open references, learnt from the gapes it has shown: percentiles of a
// fixed histogram of whole counts over the scale, kept up to date at every sample in constant time
// and constant memory however long the capture.
#pragma once

#include "analysis/BehaviourSettings.h"
#include "analysis/CaptureRecord.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// What an opening is judged by, as the references stand after a sample.
struct GapeScale
{
    double closed = 0.0;
    double open = 0.0;
    // 100 / (open - closed), or 0 when the open reference is not above the closed one.
    double percentPerCount = 0.0;
    bool bothFixed = false;
    bool sampled = false; // learning has begun, at firstClock
    double firstClock = 0.0;
    double learnSeconds = 0.0;

    // Opening in percent (0 at or below the closed reference; above 100 wider than the open one),
    // once the references are known (learnt long enough, or fixed).
    std::optional<double> Opening(double gape, double clock) const
    {
        if (percentPerCount == 0.0 || !Learnt(clock))
            return std::nullopt;
        // Below the closed reference is closed, not less: until an animal has been seen closed its
        // closed reference is only the minimum range below the open one.
        return std::max(0.0, (gape - closed) * percentPerCount);
    }
    bool Learnt(double clock) const { return bothFixed || (sampled && clock - firstClock >= learnSeconds); }
};

class GapeReference
{
public:
    static constexpr int kHighestCount = 2500;

    GapeReference(const OpeningSettings& settings, int clamIndex);

    // A gape in range as the whole count that is learnt: rounded half up, which for the gapes of
    // the scale, not negative, is the nearest count.
    static int Count(float gape) { return std::clamp(static_cast<int>(gape + 0.5f), 0, kHighestCount); }

    // gape: a whole count from 0 to kHighestCount. Whether the scale changed.
    bool Add(int gape, double clock);
    const GapeScale& Scale() const { return m_scale; }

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
    std::vector<std::uint32_t> m_bins;
    std::uint64_t m_total = 0;
    Percentile m_low;
    Percentile m_high;
    // The references and the scale as of the last sample, kept so opening costs one multiplication.
    GapeScale m_scale;
};

// Every animal's references, learnt from the records in the order read, apart from the rest of
// the behaviour: a pipelined analysis learns them on its reading thread. Each record's changes of
// scale go to the behaviour with it (Behaviour::Rescale), before it observes the record.
class GapeReferences
{
public:
    struct Change
    {
        int clam; // 1 to 16
        GapeScale scale;
    };

    explicit GapeReferences(const BehaviourSettings& settings);

    // A record with values: its gapes in range are learnt; the scales that changed are appended.
    void Learn(const CaptureRecord& record, std::vector<Change>& changes);

private:
    const HealthSettings& m_health;
    std::vector<GapeReference> m_references;
};
