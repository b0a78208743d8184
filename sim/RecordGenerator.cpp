#include "sim/RecordGenerator.h"

#include "sim/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Drift memory of about ten minutes at one record a second.
const double kDriftKeep = std::exp(-1.0 / 600.0);
// About one stress event in every 400 records.
constexpr double kStressChance = 1.0 / 400.0;
constexpr long kMaxGape = 2500;

template <typename Number, typename... Format>
void AppendField(std::string& record, const std::string& separator, Number value, Format... format)
{
    char field[32];
    const char* end = std::to_chars(field, field + sizeof field, value, format...).ptr;
    record += separator;
    record.append(field, static_cast<std::size_t>(end - field));
}

}  // namespace

RecordGenerator::RecordGenerator(std::uint64_t seed, GeneratorSettings settings)
    : m_random(seed), m_settings(std::move(settings)),
      // Each inside its chart's scale: Temperature, Conductivity, Dissolved Oxygen, Depth, pH,
      // Turbidity, Chlorophyll.
      m_water{{{12.0, 1.5, 0.03, -15.0, 50.0, 0.0},
               {45.0, 4.0, 0.10, 0.0, 110.0, 0.0},
               {9.0, 1.0, 0.05, 0.0, 50.0, 0.0},
               {-30.0, 3.0, 0.20, -200.0, 50.0, 0.0},
               {7.8, 0.2, 0.01, 0.0, 14.0, 0.0},
               {2.0, 1.0, 0.10, -10.0, 10.0, 0.0},
               {1.5, 0.6, 0.05, -5.0, 5.0, 0.0}}}
{
    for (WaterChannel& channel : m_water)
        channel.level = channel.mean + Normal(channel.spread);
    for (Clam& clam : m_clams) {
        clam.openGape = std::uniform_real_distribution<double>(1300.0, 2300.0)(m_random);
        clam.closedGape = std::uniform_real_distribution<double>(10.0, 90.0)(m_random);
        clam.meanOpen = std::uniform_real_distribution<double>(40.0, 200.0)(m_random);
        clam.meanClosed = std::uniform_real_distribution<double>(4.0, 25.0)(m_random);
        clam.open = std::bernoulli_distribution(0.85)(m_random) || !m_settings.rhythm;
        clam.remaining = PhaseLength(clam.open ? clam.meanOpen : clam.meanClosed);
        clam.gape = clam.open ? clam.openGape : clam.closedGape;
        // Well past any opening of its life, still inside the sensor's range.
        clam.wideGape = std::round(clam.openGape + 0.5 * (kMaxGape - clam.openGape));
        clam.shown = std::lround(clam.gape);
    }
}

std::string RecordGenerator::Next()
{
    if (m_settings.stress)
        MaybeStressEvent();
    const std::uint64_t index = m_number++;

    std::string record = m_settings.clock.Stamp(index);
    record.reserve(256);
    for (WaterChannel& channel : m_water)
        AppendField(record, m_settings.separator, StepWater(channel), std::chars_format::fixed, 2);
    AppendField(record, m_settings.separator, m_number);
    for (int i = 0; i < kClams; ++i)
        AppendField(record, m_settings.separator, StepClam(m_clams[i], m_settings.plans[i], index));
    return record;
}

double RecordGenerator::Normal(double sd)
{
    return sd * m_normal(m_random);
}

int RecordGenerator::PhaseLength(double mean)
{
    return 1 + static_cast<int>(std::exponential_distribution<double>(1.0 / mean)(m_random));
}

double RecordGenerator::StepWater(WaterChannel& channel)
{
    channel.level = channel.mean + (channel.level - channel.mean) * kDriftKeep +
                    Normal(channel.spread * std::sqrt(1.0 - kDriftKeep * kDriftKeep));
    return std::clamp(channel.level + Normal(channel.noise), channel.low, channel.high);
}

long RecordGenerator::StepClam(Clam& clam, const ClamPlan& plan, std::uint64_t index)
{
    long value;
    if (plan.deadFrom && index >= *plan.deadFrom) {
        // Its muscle gives way: the valves ease wider than it ever held them, then rest there.
        clam.gape += (clam.wideGape - clam.gape) * 0.15;
        value = std::fabs(clam.wideGape - clam.gape) < 2 ? Jitter(std::lround(clam.wideGape)) : std::lround(clam.gape);
    } else {
        StepLiving(clam, plan, index);
        value = std::lround(clam.gape);
    }
    // A flat sensor repeats what it last showed, give or take a count, whatever the animal does.
    if (ClamPlan::Within(plan.flat, index)) {
        if (!clam.stuck)
            clam.stuckAt = clam.shown;
        clam.stuck = true;
        value = Jitter(clam.stuckAt);
    } else {
        clam.stuck = false;
    }
    clam.shown = value;
    return value;
}

void RecordGenerator::StepLiving(Clam& clam, const ClamPlan& plan, std::uint64_t index)
{
    if (ClamPlan::Within(plan.closed, index)) {
        // A scheduled closure: the valves snap shut between two records and stay shut.
        if (!clam.held)
            clam.gape = clam.closedGape;
        clam.held = true;
        clam.open = false;
    } else if (clam.held) {
        // Open again at the first record after it, so that the closure ends at a known record
        // whatever references an analysis takes for the animal's range.
        clam.held = false;
        clam.open = true;
        clam.remaining = PhaseLength(clam.meanOpen);
        clam.gape = clam.openGape;
    } else if (m_settings.rhythm && --clam.remaining <= 0) {
        clam.open = !clam.open;
        clam.remaining = PhaseLength(clam.open ? clam.meanOpen : clam.meanClosed);
    }
    // Valves snap shut and open slowly.
    const double target = clam.open ? clam.openGape : clam.closedGape;
    const double rate = clam.open ? 0.15 : 0.5;
    clam.gape += (target - clam.gape) * rate + Normal(clam.open ? 12.0 : 3.0);
    clam.gape = std::clamp(clam.gape, 0.0, static_cast<double>(kMaxGape));
}

long RecordGenerator::Jitter(long value)
{
    return std::clamp(value + std::uniform_int_distribution<long>(-1, 1)(m_random), 0L, kMaxGape);
}

void RecordGenerator::MaybeStressEvent()
{
    if (!std::bernoulli_distribution(kStressChance)(m_random))
        return;
    std::array<int, kClams> order;
    for (int i = 0; i < kClams; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), m_random);
    const int count = std::uniform_int_distribution<int>(10, kClams)(m_random);
    for (int i = 0; i < count; ++i) {
        Clam& clam = m_clams[order[i]];
        clam.open = false;
        clam.remaining = std::uniform_int_distribution<int>(20, 60)(m_random);
    }
    Log("stress event at record %llu: %d clams closing", static_cast<unsigned long long>(m_number + 1), count);
}
