/*
 * Decodes text lines into a ValueFrame and compares the entire frame bit for bit. The text up to
 * the first comma after any leading commas is skipped, later fields fill the entries from 0 up,
 * and entries the line does not reach keep their contents. A table row therefore runs as fill,
 * optional earlier line, copy, decode and compare, and the copy has to be taken between the two
 * decodes.
 */
#include "data/DecodeRecord.h"

#include "BitCompare.h"
#include "LongestLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives 199 entries: the digits 0 to 9 repeating, ending with 7 at entry 197, then a final 0.
std::vector<double> LongestLineValues()
{
    std::vector<double> values;
    for (int k = 0; k < 198; ++k)
        values.push_back(k % 10);
    values.push_back(0.0);
    return values;
}

const std::string kFullLine = "T,1.5,2,3.25,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24\n";
const std::vector<double> kFullValues = {1.5, 2,  3.25, 4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13,  14, 15,   16, 17, 18, 19, 20, 21, 22, 23, 24};

struct DecodeCase
{
    const char* name;
    std::string previous; // decoded first when not empty
    std::string line;
    std::vector<double> expected; // entries 0.. after the line; every later entry as before it
};

// Expected numbers are floats widened to double, so 0.1 appears as 0.10000000149011612 and -0.3 as
// double(-0.3f); a plain 0.1 would differ in its bits. The row with a zero byte needs the s
// suffix, without which the string would end there.
const DecodeCase kCases[] = {
    {"all channels", "", kFullLine, kFullValues},
    {"runs of delimiters", "", "x,1, 2  3,,4\n", {1, 2, 3, 4}},
    {"leading field with spaces", "", "Site A 12:00,1,2\n", {1, 2}},
    {"leading commas skipped", "", ",,A,5\n", {5}},
    {"no comma after leading field", "", "12.5\n", {}},
    {"empty line", "", "", {}},
    {"commas only", "", ",,,", {}},
    {"commas then line feed", "", ",,,\n", {}},
    {"line feed alone is a field", "", "tag,\n", {0.0}},
    {"trailing comma", "", "tag,1,2,\n", {1, 2, 0.0}},
    {"trailing space before CR LF", "", "tag,1,2 \r\n", {1, 2, 0.0}},
    {"CR LF ride on last field", "", "tag,1,2\r\n", {1, 2}},
    {"tab is no delimiter", "", "tag,1\t2\n", {1}},
    {"not a number", "", "tag,abc,2\n", {0.0, 2}},
    {"exponents e and D", "", "tag,1e3,2.5D1\n", {1000, 25}},
    {"exponent letters and signs", "", "t,2d2,-3D-1,4E+1,5e,6d+,7e-x\n", {200, double(-0.3f), 40, 5, 6, 7}},
    {"hex and inf not recognised", "", "tag,0x1A,inf\n", {0.0, 0.0}},
    {"nearest float to 0.1", "", "tag,0.1\n", {0.10000000149011612}},
    {"beyond float range", "", "t,1e39,-1e39,3.5e38,1e-50,-0\n", {kInf, -kInf, kInf, 0.0, -0.0}},
    {"zero byte ends the text", "", "t,1,2\0,3,4\n"s, {1, 2}},
    {"longest line", "", LongestLine(), LongestLineValues()},
    {"second line updates what it carries", kFullLine, "t,9 9\n",
     {9, 9, 3.25, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
};

TEST(DecodeRecord, EdgeCaseTable)
{
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // On the heap, so that a write past the frame's end is caught by the address sanitizer.
        auto frame = std::make_unique<ValueFrame>();
        // Gives the entries distinct contents, so that one wrongly overwritten or moved shows up
        // against the copy.
        for (std::size_t k = 0; k < ValueFrame::Size(); ++k)
            (*frame)[k] = 1000.0f + k;
        // An empty previous means no earlier line at all; it is not decoded as an empty line.
        if (!c.previous.empty())
            DecodeRecord(c.previous.c_str(), *frame);
        const ValueFrame before = *frame;

        DecodeRecord(c.line.c_str(), *frame);

        for (std::size_t k = 0; k < ValueFrame::Size(); ++k) {
            const double got = (*frame)[k];
            // Past the expected list the entry must equal its copy. For "t,9 9" after the full
            // line, entry 2 must still be 3.25.
            const double want = k < c.expected.size() ? c.expected[k] : double(before[k]);
            EXPECT_EQ(DoubleBits(got), DoubleBits(want)) << "entry " << k << ": " << got << " != " << want;
        }
    }
}

// Not a line the store can hold, but decoding any text must stay inside the frame.
TEST(DecodeRecord, FieldsBeyondTheFrameAreNotStored)
{
    // The fields after the leading one are numbered from 0, so entry k must hold k. The last entry
    // then shows that it was filled and that later fields did not replace it. This needs a frame
    // of at most 300 entries.
    std::string line = "a";
    for (int k = 0; k < 300; ++k)
        line += "," + std::to_string(k);
    auto frame = std::make_unique<ValueFrame>();
    DecodeRecord(line.c_str(), *frame);
    EXPECT_EQ((*frame)[ValueFrame::Size() - 1], float(ValueFrame::Size() - 1));
}

} // namespace
