/*
 * Holds decimal text conversion to exact float bits in two stages. DecimalToFloat is checked
 * against a table of expected bit patterns. ReadValueField has no expected numbers of its own: its
 * value is compared with what DecimalToFloat makes of the same field, so its tests mean something
 * only while the DecimalToFloat tests pass.
 */
#include "data/DecimalConversion.h"

#include "BitCompare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 1 + 2^-24 + 2^-53: as a double a tie that rounds down to 1 + 2^-24, itself a float tie that
// rounds to 1.0. Anything above it, however far down the digits, ends at 1 + 2^-23.
const std::string kDoubleTie = "1.00000005960464488641292746251565404236316680908203125";

// One row: the whole of text is converted, and bits is the pattern the resulting float must have.
struct ConversionCase
{
    const char* name;
    std::string text;
    std::uint32_t bits;
};

// The expected bits follow from rounding to double first and to float second. For example,
// 1.00000005960464477550 lies just above 1 + 2^-24, which is 1.000000059604644775390625. Rounded
// straight to float it would give 0x3f800001, but the nearest double is 1 + 2^-24 itself, and that
// tie goes to the even 0x3f800000. The table must stay below kDoubleTie, which it reads while
// being initialised.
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
    // Reading all four characters would give 1200000. Two leave "12", and three leave "12e", where
    // the exponent letter has no digits and adds nothing.
    const char text[] = "12e5";
    EXPECT_EQ(DecimalToFloat(text, text + 2), 12.0f);
    EXPECT_EQ(DecimalToFloat(text, text + 3), 12.0f);
}

// A field read in one pass gives the value and the end that finding its end first and converting
// it then gives: read far from the line's end (several bytes at a time) and as its last field.
void ExpectFieldReadAsConverted(const std::string& text)
{
    // The explicit length 3 keeps the zero byte in the delimiter set, which would otherwise end at
    // the space. For the field made of 12, a zero byte and 34, the search stops at index 2 and
    // just "12" is converted.
    const std::size_t textEnd = text.find_first_of(std::string(", \0", 3));
    const std::size_t fieldLength = textEnd == std::string::npos ? text.size() : textEnd;
    bool expectedIsNumber;
    const float expected = DecimalToFloat(text.data(), text.data() + fieldLength, &expectedIsNumber);
    for (const std::string& line : {text + ",1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6", text}) {
        bool isNumber;
        // None of the listed fields converts to -1, so a call that leaves value unwritten fails
        // the comparison.
        float value = -1.0f;
        // The range goes one past size() to take in the terminating zero of c_str(). In the second
        // line that zero is the delimiter after the field.
        const char* end = ReadValueField(line.c_str(), line.c_str() + line.size() + 1, value, isNumber);
        EXPECT_EQ(FloatBits(value), FloatBits(expected)) << value;
        EXPECT_EQ(isNumber, expectedIsNumber);
        EXPECT_EQ(static_cast<std::size_t>(end - line.c_str()), fieldLength);
    }
}

TEST(ReadValueField, GivesWhatTheConversionOfTheFieldGives)
{
    // Two literals are split because an escape would swallow the digits after it: "\xff\xfa" "9"
    // and "12\0" "34". The latter also needs its length of 5, or the string would end at the zero
    // byte.
    const std::vector<std::string> fields = {
        "0", "7", "-30.29", "+44.92", "1381", "-0", "-0.000", ".5", "-.5", "5.", "1.5.5", ".", "-", "+",
        "1234567", "12345678", "123456789", "1234567.", "123456.7", "1.234567", "1.2345678", "0.0000001",
        "999999999999999", "9999999999999999", "12.5\r\r\n", "81\r\n", "7e2", "7.5E-1", "7d1", "7.D", "12x",
        "1.5e", "\t7", "\r\n", "nan", "inf", "0x10", "12\x1a", "\xff\xfa" "9", "9\xfa", "3:00", "-.e1",
        std::string("12\0" "34", 5), "00000000000000012.5", "3.4028235677973366e38"};
    for (const std::string& field : fields) {
        SCOPED_TRACE(field);
        ExpectFieldReadAsConverted(field);
    }
}

// Every plain decimal of up to four digits, with or without a sign and a point anywhere, as the
// instrument writes them.
TEST(ReadValueField, EveryShortPlainDecimal)
{
    // With length 3 and number 7 the digits are "007", and the point positions give 007, .007,
    // 0.07, 00.7 and 007. with the point last. The padding is what brings in leading zeros.
    for (int length = 1; length <= 4; ++length) {
        int limit = 1;
        for (int k = 0; k < length; ++k)
            limit *= 10;
        for (int number = 0; number < limit; ++number) {
            std::string digits = std::to_string(number);
            digits.insert(0, static_cast<std::size_t>(length) - digits.size(), '0');
            // Position -1 stands for no point; 0 puts it before the first digit and length after
            // the last.
            for (int point = -1; point <= length; ++point) {
                std::string text = digits;
                if (point >= 0)
                    text.insert(static_cast<std::size_t>(point), 1, '.');
                for (const char* sign : {"", "-"}) {
                    const std::string field = sign + text;
                    const std::string line = field + ",1,2,3,4,5,6,7,8";
                    bool isNumber;
                    float value;
                    ReadValueField(line.c_str(), line.c_str() + line.size() + 1, value, isNumber);
                    const float expected = DecimalToFloat(field.data(), field.data() + field.size());
                    // A plain comparison with FAIL leaves the test at the first mismatch, so one
                    // error does not print a message for many of the 130860 fields.
                    if (FloatBits(value) != FloatBits(expected))
                        FAIL() << field << ": " << value << " instead of " << expected;
                }
            }
        }
    }
}

} // namespace
