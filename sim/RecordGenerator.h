// RecordGenerator: plausible records of the instrument, its water quality drifting slowly and its
// sixteen clams opening and closing their valves on their own rhythms, with what a schedule adds.
#pragma once

#include "sim/ClamSchedule.h"
#include "sim/StampClock.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>

struct GeneratorSettings {
    std::string separator = ",";
    StampClock clock = StampClock::Wall();
    bool rhythm = true;  // each clam opens and closes on its own
    bool stress = true;  // now and then most of them close at once
    ClamPlans plans;
};

class RecordGenerator {
public:
    RecordGenerator(std::uint64_t seed, GeneratorSettings settings);

    // The next record without its line end: date and time, seven water-quality values, the
    // record number, sixteen valve gapes.
    std::string Next();

private:
    struct WaterChannel {
        double mean;    // where it drifts around
        double spread;  // how far the slow drift strays from the mean
        double noise;   // measurement noise of one reading
        double low, high;
        double level;
    };
    struct Clam {
        double openGape;    // its own gape when fully open
        double closedGape;  // its valves never quite touch
        double meanOpen;    // its rhythm, in records
        double meanClosed;
        bool open;
        int remaining;      // records left in the present phase
        double gape;
        double wideGape;    // where its valves rest once it is dead
        bool held = false;  // closed by the schedule
        bool stuck = false; // its sensor flat at `stuckAt`
        long stuckAt = 0;
        long shown = 0;     // the last value sent
    };

    double Normal(double sd);
    int PhaseLength(double mean);
    double StepWater(WaterChannel& channel);
    long StepClam(Clam& clam, const ClamPlan& plan, std::uint64_t index);
    void StepLiving(Clam& clam, const ClamPlan& plan, std::uint64_t index);
    long Jitter(long value);
    void MaybeStressEvent();

    std::mt19937_64 m_random;
    // One distribution for every draw: it makes its values in pairs and keeps the second.
    std::normal_distribution<double> m_normal;
    GeneratorSettings m_settings;
    std::array<WaterChannel, 7> m_water;
    std::array<Clam, kClams> m_clams;
    std::uint64_t m_number = 0;
};
