// The channel table: each displayed channel's chart title and its entry in the value frame.
#pragma once

#include <cstddef>

constexpr int kChannelCount = 23;

struct ChannelInfo
{
    const char* title;
    std::size_t entry;
};

// In channel order, which is the order charts are created and fed. Frame entry 7 belongs to no
// channel: it is decoded and shown nowhere.
inline constexpr ChannelInfo kChannels[kChannelCount] = {
    {"Temperature", 0},     {"Conductivity", 1},    {"Dissolved Oxygen", 2}, {"Depth", 3},
    {"pH", 4},              {"Turbidity", 5},       {"Chlorophyll", 6},      {"Clam Sensor 1", 8},
    {"Clam Sensor 2", 9},   {"Clam Sensor 3", 10},  {"Clam Sensor 4", 11},   {"Clam Sensor 5", 12},
    {"Clam Sensor 6", 13},  {"Clam Sensor 7", 14},  {"Clam Sensor 8", 15},   {"Clam Sensor 9", 16},
    {"Clam Sensor 10", 17}, {"Clam Sensor 11", 18}, {"Clam Sensor 12", 19},  {"Clam Sensor 13", 20},
    {"Clam Sensor 14", 21}, {"Clam Sensor 15", 22}, {"Clam Sensor 16", 23},
};
