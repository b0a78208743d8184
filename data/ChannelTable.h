// The channel table: each displayed channel's chart title, its entry in the value frame, and the
// scale and value caption its chart shows.
#pragma once

#include <cstddef>

constexpr int kChannelCount = 23;
// Channels 0 to 6 are the water-quality channels, 7 to 22 the clam sensors 1 to 16.
constexpr int kWaterChannelCount = 7;
constexpr int kClamCount = 16;
constexpr int kFirstClamChannel = kWaterChannelCount;

struct ChannelInfo
{
    const char* title;
    std::size_t entry;
    double lower;
    double upper;
    int decimals; // of the scale's labels
    // "Value" or "Value(unit)"; the degree signs are the Windows-1252 byte 0xB0.
    const char* valueCaption;
};

namespace channel_table {

// A clam sensor's gape in the sensor's raw counts.
constexpr ChannelInfo Clam(const char* title, std::size_t entry)
{
    return {title, entry, 0.0, 2500.0, 1, "Value"};
}

} // namespace channel_table

// In channel order, which is the order charts are created and fed. Frame entry 7 belongs to no
// channel: it is decoded and shown nowhere.
inline constexpr ChannelInfo kChannels[kChannelCount] = {
    {"Temperature", 0, -15.0, 50.0, 1, "Value(\xB0" "C/\xB0" "F)"},
    {"Conductivity", 1, 0.0, 110.0, 0, "Value(mS/cm)"},
    {"Dissolved Oxygen", 2, 0.0, 50.0, 1, "Value(mg/L)"},
    {"Depth", 3, -200.0, 50.0, 1, "Value(ft)"},
    {"pH", 4, 0.0, 14.0, 1, "Value"},
    {"Turbidity", 5, -10.0, 10.0, 1, "Value(NTU)"},
    {"Chlorophyll", 6, -5.0, 5.0, 1, "Value(ug/L)"},
    channel_table::Clam("Clam Sensor 1", 8),
    channel_table::Clam("Clam Sensor 2", 9),
    channel_table::Clam("Clam Sensor 3", 10),
    channel_table::Clam("Clam Sensor 4", 11),
    channel_table::Clam("Clam Sensor 5", 12),
    channel_table::Clam("Clam Sensor 6", 13),
    channel_table::Clam("Clam Sensor 7", 14),
    channel_table::Clam("Clam Sensor 8", 15),
    channel_table::Clam("Clam Sensor 9", 16),
    channel_table::Clam("Clam Sensor 10", 17),
    channel_table::Clam("Clam Sensor 11", 18),
    channel_table::Clam("Clam Sensor 12", 19),
    channel_table::Clam("Clam Sensor 13", 20),
    channel_table::Clam("Clam Sensor 14", 21),
    channel_table::Clam("Clam Sensor 15", 22),
    channel_table::Clam("Clam Sensor 16", 23),
};
