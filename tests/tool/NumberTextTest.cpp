#include "tool/formats/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

float FromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The shortest text that reads back, as the standard library gives it, with "inf" and "-inf".
std::string ShortestText(float value)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void ExpectShortest(float value)
{
    const std::string expected = ShortestText(value);
    char text[kFloatTextMax];
    const std::string written(text, WriteFloat(text, value));
    if (written != expected)
        FAIL() << "bits " << std::hex << [&] {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            return bits;
        }() << ": \"" << written << "\" instead of \"" << expected << "\"";
}

// Where the fixed-notation way ends and begins, powers of two (whose next value down is half as
// far), values exactly halfway between two short texts, and the instrument's readings.
TEST(WriteFloat, ShortestTextAtTheEdges)
{
    const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.001f, 0.00099999f, 0.0010000001f, 99999.99f, 99999.0f,
                           100000.0f, 100000.01f, 123456.0f, 1e-4f, 1e-45f, 3.4028235e38f, 8388608.5f, 4194304.5f,
                           0.125f, 0.0625f, 1024.0f, 16384.0f, 2.5f, 0.25f, 0.375f, 12.5f, 11.53f, 44.92f, -30.29f,
                           7.63f, 1.94f, 2.65f, 9.7f, 0.1f, 0.2f, 0.3f, 1.0e-3f, 65536.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float value : edges) {
        ExpectShortest(value);
        ExpectShortest(std::nextafter(value, 0.0f));
        ExpectShortest(std::nextafter(value, std::numeric_limits<float>::infinity()));
    }
}

// A sample of every float, spread over all exponents; bench/tool has the sweep over all of them.
TEST(WriteFloat, ShortestTextForASampleOfEveryFloat)
{
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
        const float value = FromBits(static_cast<std::uint32_t>(bits));
        if (std::isnan(value))
            continue;
        ExpectShortest(value);
        if (HasFatalFailure())
            return;
    }
}

// The cache gives WriteFloat's text for values met again, for ones that share its slot, and when
// a longer text is followed by a shorter one.
TEST(FloatTextCache, GivesWhatWriteFloatGives)
{
    FloatTextCache cache;
    std::vector<float> values;
    for (int k = 0; k < 40000; ++k)
        values.push_back(static_cast<float>(k % 3000) / (k % 7 == 0 ? 100.0f : 1.0f));
    values.insert(values.end(), {1.17549435e-38f, 123456789.0f, -0.0f, 0.0f, 0.001f, 1e-7f, 12.5f, 1.0f});
    for (int pass = 0; pass < 2; ++pass) {
        for (float value : values) {
            char expected[kFloatTextMax];
            char written[kFloatTextMax];
            const std::string want(expected, WriteFloat(expected, value));
            const std::string got(written, cache.Write(written, value));
            ASSERT_EQ(got, want);
        }
    }
}

} // namespace
