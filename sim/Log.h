// The simulator's log on standard error: one timestamped line per event.
#pragma once

#include <string>

// Writes "HH:MM:SS.mmm clamsim: <message>" as one line.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "'A' (0x41)" for a printable byte, "0x07" for any other.
std::string DescribeByte(unsigned char byte);
