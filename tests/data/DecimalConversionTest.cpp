#include "data/DecimalConversion.h"

#include "BitCompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 1 + 2^-24 + 2^-53: as a double a tie that rounds down to 1 + 2^-24, itself a float tie that
// rounds to 1.0. Anything above it, however far down the digits, ends at 1 + 2^-23.
const std::string kDoubleTie = "1.00000005960464488641292746251565404236316680908203125";

struct ConversionCase
{
    const char* name;
    std::string text;
    std::uint32_t bits;
};

const ConversionCase kCases[] = {
    {"no digits", "", 0x00000000},
    {"sign alone", "-", 0x00000000},
    {"point alone", ".", 0x00000000},
    {"white space then number", "\t\v\f\r\n 7", 0x40e00000},
    {"fraction only", "+.5", 0x3f000000},
    {"trailing point", "5.", 0x40a00000},
    {"second point ends the prefix", "1.5.5", 0x3fc00000},
    {"negative zero", "-0.000", 0x80000000},
    {"exponent d", "-.5d1", 0xc0a00000},
    {"exponent letter without digits", "1e", 0x3f800000},
    {"exponent sign without digits", "1D-", 0x3f800000},
    {"nan not recognised", "nan", 0x00000000},
    {"double step decides a float tie", "1.00000005960464477550", 0x3f800000},
    {"exact double tie", kDoubleTie, 0x3f800000},
    {"digit past the 800th breaks the tie", kDoubleTie + std::string(850, '0') + "1", 0x3f800001},
    {"many integer digits", "1" + std::string(900, '0') + "e-900", 0x3f800000},
    {"many leading zeros", "0." + std::string(900, '0') + "25e901", 0x40200000},
    {"largest float", "3.4028234663852886e38", 0x7f7fffff},
    {"just below the infinity threshold", "3.4028235677973362e38", 0x7f7fffff},
    {"infinity threshold is a tie to even", "3.4028235677973366e38", 0x7f800000},
    {"negative overflow", "-1e39", 0xff800000},
    {"huge exponent", "1e99999999999999999999", 0x7f800000},
    {"zero with huge exponent", "0e99999999999999999999", 0x00000000},
    {"smallest subnormal", "1.4e-45", 0x00000001},
    {"just below half the smallest subnormal", "7.006492321624085e-46", 0x00000000},
    {"just above half the smallest subnormal", "7.0064923216240862e-46", 0x00000001},
    {"tiny negative", "-1e-99999999999999999999", 0x80000000},
};

TEST(DecimalToFloat, RoundingAndRange)
{
    for (const ConversionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const float value = DecimalToFloat(c.text.data(), c.text.data() + c.text.size());
        EXPECT_EQ(FloatBits(value), c.bits) << value;
    }
}

// The field ends where its range ends, whatever follows in memory.
TEST(DecimalToFloat, StopsAtTheEndOfItsRange)
{
    const char text[] = "12e5";
    EXPECT_EQ(DecimalToFloat(text, text + 2), 12.0f);
    EXPECT_EQ(DecimalToFloat(text, text + 3), 12.0f);
}

} // namespace
