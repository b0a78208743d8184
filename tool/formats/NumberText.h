// Numbers as text for the program's outputs.
#pragma once

#include <cstdint>
#include <string>

// The shortest text that reads back to the same single-precision value ("inf", "-inf" for the
// infinities); at most kFloatTextMax bytes.
constexpr int kFloatTextMax = 24;
char* WriteFloat(char* out, float value);
char* WriteUnsigned(char* out, std::uint64_t value);
std::string FloatText(float value);
// The shortest text that reads back to the same double.
std::string DoubleText(double value);
// With a fixed number of decimals.
std::string FixedText(double value, int decimals);
