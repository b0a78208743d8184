/*
 * Checks a record from the outside in: its length and line end, its leading date and time, then
 * the fields after the first comma, which are turned into numbers and compared with their limits.
 * Most failures are recorded without stopping, so one bad record can report several faults and its
 * values are still returned. A separate helper cuts longer text into lines that keep their LF, the
 * form the record check expects.
 */
#include "RecordCheck.h"

#include "ExpectedChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// "2026-12-22 14:03:05"
bool IsDateTime(const std::string& field)
{
    // Each d stands for a digit and any other character for itself. Only the shape is tested, so a
    // month of 99 would pass.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (field.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(field[i])) : field[i] != shape[i])
            return false;
    return true;
}

}  // namespace

// Split as the monitor splits them: after the leading field (up to the first comma) at runs of
// commas and spaces.
std::vector<double> CheckedValues(const std::string& line)
{
    std::vector<double> values;
    EXPECT_LE(line.size(), 399u) << line;
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
    const std::string body = line.substr(0, line.size() - 2);
    // The explicit length of 3 brings the NUL into the search set; without it the string would end
    // before it.
    EXPECT_EQ(body.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << body;
    const std::size_t comma = body.find(',');
    EXPECT_TRUE(IsDateTime(body.substr(0, comma))) << body;
    std::size_t pos = comma + 1;
    while (pos < body.size()) {
        // Skipping a whole run of separators means that ", " between two values does not yield an
        // empty field.
        const std::size_t start = body.find_first_not_of(", ", pos);
        if (start == std::string::npos)
            break;
        // The last field has no separator after it; the minimum turns npos into the end of the
        // body.
        const std::size_t end = std::min(body.find_first_of(", ", start), body.size());
        const std::string field = body.substr(start, end - start);
        char* stop = nullptr;
        values.push_back(std::strtod(field.c_str(), &stop));
        // strtod stops at the first character it cannot use, so "12x" leaves stop at the x and
        // fails.
        EXPECT_EQ(*stop, '\0') << "not a number: " << field;
        pos = end;
    }
    EXPECT_EQ(values.size(), 24u) << body;
    // The checks below index up to 23, so a record with another number of values must leave here.
    if (values.size() != 24)
        return values;
    // The water-quality values, in channel order, inside their charts' scales.
    for (std::size_t i = 0; i < 7; ++i) {
        const ExpectedChannel& channel = kExpectedChannels[i];
        EXPECT_GE(values[i], channel.lower) << channel.title << " in " << body;
        EXPECT_LE(values[i], channel.upper) << channel.title << " in " << body;
    }
    // The last 16 values must be whole numbers from 0 to 2500. The value at index 7 falls between
    // the two loops and gets no range check.
    for (std::size_t i = 8; i < 24; ++i) {
        EXPECT_EQ(values[i], std::floor(values[i])) << body;
        EXPECT_GE(values[i], 0) << body;
        EXPECT_LE(values[i], 2500) << body;
    }
    return values;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Without a further LF, npos is cut to the last index. For "a\nbc" the ends are 2 and 4,
        // giving "a\n" and "bc"; empty text never enters the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}
