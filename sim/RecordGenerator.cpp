#include "RecordGenerator.h"

#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Drift memory of about ten minutes at one record a second.
const double kDriftKeep = std::exp(-1.0 / 600.0);
// About one stress event in every 400 records.
constexpr double kStressChance = 1.0 / 400.0;

}  // namespace

RecordGenerator::RecordGenerator(std::uint64_t seed, std::string separator)
    : m_random(seed), m_separator(std::move(separator)),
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
        clam.open = std::bernoulli_distribution(0.85)(m_random);
        clam.remaining = PhaseLength(clam.open ? clam.meanOpen : clam.meanClosed);
        clam.gape = clam.open ? clam.openGape : clam.closedGape;
    }
}

std::string RecordGenerator::Next(std::time_t now)
{
    MaybeStressEvent();
    ++m_number;

    std::tm local{};
    localtime_r(&now, &local);
    char field[32];
    std::strftime(field, sizeof field, "%Y-%m-%d %H:%M:%S", &local);
    std::string record = field;
    record.reserve(256);
    for (WaterChannel& channel : m_water) {
        std::snprintf(field, sizeof field, "%.2f", StepWater(channel));
        record += m_separator;
        record += field;
    }
    record += m_separator + std::to_string(m_number);
    for (Clam& clam : m_clams)
        record += m_separator + std::to_string(std::lround(StepClam(clam)));
    return record;
}

double RecordGenerator::Normal(double sd)
{
    return std::normal_distribution<double>(0.0, sd)(m_random);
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

double RecordGenerator::StepClam(Clam& clam)
{
    if (--clam.remaining <= 0) {
        clam.open = !clam.open;
        clam.remaining = PhaseLength(clam.open ? clam.meanOpen : clam.meanClosed);
    }
    // Valves snap shut and open slowly.
    const double target = clam.open ? clam.openGape : clam.closedGape;
    const double rate = clam.open ? 0.15 : 0.5;
    clam.gape += (target - clam.gape) * rate + Normal(clam.open ? 12.0 : 3.0);
    clam.gape = std::clamp(clam.gape, 0.0, 2500.0);
    return clam.gape;
}

void RecordGenerator::MaybeStressEvent()
{
    if (!std::bernoulli_distribution(kStressChance)(m_random))
        return;
    std::array<int, 16> order;
    for (int i = 0; i < 16; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), m_random);
    const int count = std::uniform_int_distribution<int>(10, 16)(m_random);
    for (int i = 0; i < count; ++i) {
        Clam& clam = m_clams[order[i]];
        clam.open = false;
        clam.remaining = std::uniform_int_distribution<int>(20, 60)(m_random);
    }
    Log("stress event at record %llu: %d clams closing", static_cast<unsigned long long>(m_number + 1), count);
}
