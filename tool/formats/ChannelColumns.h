// Column names of the channels: the channel table's title and the unit its chart's caption shows.
#pragma once

#include <string>

// UTF-8: "°C/°F", "mS/cm", ...; "counts" for the clam sensors; empty for pH.
std::string ChannelUnit(int channel);
// "Temperature [°C/°F]", "pH", "Clam Sensor 1 [counts]".
std::string ChannelColumn(int channel);
