// Bit-exact comparison of decoded values, so that -0.0, +0.0 and rounding differences all count.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t DoubleBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
