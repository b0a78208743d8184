// Numbers as text for the program's outputs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The shortest text that reads back to the same single-precision value ("inf", "-inf" for the
// infinities); at most kFloatTextMax bytes.
constexpr int kFloatTextMax = 24;
char* WriteFloat(char* out, float value);
char* WriteUnsigned(char* out, std::uint64_t value);

// WriteFloat for a stream of values that repeat, as a table's columns do (a gape's few thousand
// counts, readings to two decimals): the text of a value met lately is copied, not worked out anew.
class FloatTextCache
{
public:
    FloatTextCache();
    // As WriteFloat, and with as much room at out.
    char* Write(char* out, float value);

private:
    static constexpr int kIndexBits = 16;
    struct Entry
    {
        std::uint32_t bits;
        std::uint8_t length; // 0: empty
        char text[11];
    };
    std::unique_ptr<std::array<Entry, 1 << kIndexBits>> m_entries;
};
std::string FloatText(float value);
// The shortest text that reads back to the same double.
std::string DoubleText(double value);
// With a fixed number of decimals.
std::string FixedText(double value, int decimals);
