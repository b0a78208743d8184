// RecordGenerator: plausible records of the instrument, its water quality drifting slowly and its
// sixteen clams opening and closing their valves on their own rhythms.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>

class RecordGenerator {
public:
    RecordGenerator(std::uint64_t seed, std::string separator);

    // The next record without its line end: date and time, seven water-quality values, the
    // record number, sixteen valve gapes.
    std::string Next(std::time_t now);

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
    };

    double Normal(double sd);
    int PhaseLength(double mean);
    double StepWater(WaterChannel& channel);
    double StepClam(Clam& clam);
    void MaybeStressEvent();

    std::mt19937_64 m_random;
    std::string m_separator;
    std::array<WaterChannel, 7> m_water;
    std::array<Clam, 16> m_clams;
    std::uint64_t m_number = 0;
};
