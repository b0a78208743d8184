// The value frame: the single-precision values decoded from lines, one entry per value field.
#pragma once

#include <array>
#include <cstddef>

// Entries start at 0.0 and are never cleared; a decode overwrites only the entries its line carries.
class ValueFrame
{
public:
    // The most value fields a line of 399 characters can carry.
    static constexpr std::size_t kEntries = 199;

    float operator[](std::size_t entry) const { return m_values[entry]; }
    float& operator[](std::size_t entry) { return m_values[entry]; }
    static constexpr std::size_t Size() { return kEntries; }

private:
    std::array<float, kEntries> m_values{};
};
