/*
 * Checks the reading and writing of date-times, the clock that stamps capture records, and the
 * conversion between day numbers and calendar dates. The timestamp tests start from text and
 * compare either the text written back or the instant in seconds. The clock tests build records
 * with Line and pass them through Stamp, which lets the clock look for a time in the leading text
 * before it stamps the record. A clock carries state from one record to the next, so the order of
 * the stamps matters and independent cases get a clock of their own.
 */
#include "analysis/CivilDate.h"
#include "analysis/RecordClock.h"
#include "analysis/Timestamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParseCase
{
    const char* text;
    const char* written; // nullptr: not a date-time
};

// Accepted texts come back in one form: blanks around them go, a space between date and time
// becomes T, and offsets are written with hours and minutes. A fraction keeps its digits up to the
// sixth and is cut there, not rounded: .123456789 gives .123456, where rounding would give
// .123457.
const ParseCase kParseCases[] = {
    {"2024-03-05 14:07:09", "2024-03-05T14:07:09"},
    {"2024-03-05T14:07:09", "2024-03-05T14:07:09"},
    {"  2024-03-05 14:07:09\t", "2024-03-05T14:07:09"},
    {"2024-03-05T14:07:09.5", "2024-03-05T14:07:09.5"},
    {"2024-03-05T14:07:09.123456789", "2024-03-05T14:07:09.123456"},
    {"2024-03-05T14:07:09Z", "2024-03-05T14:07:09Z"},
    {"2024-03-05T14:07:09.250Z", "2024-03-05T14:07:09.250Z"},
    {"2024-03-05T14:07:09+02:00", "2024-03-05T14:07:09+02:00"},
    {"2024-03-05T14:07:09-0530", "2024-03-05T14:07:09-05:30"},
    {"2024-03-05T14:07:09+01", "2024-03-05T14:07:09+01:00"},
    {"2024-02-29 00:00:00", "2024-02-29T00:00:00"},
    {"1969-12-31 23:59:59", "1969-12-31T23:59:59"},
    {"2023-02-29 00:00:00", nullptr},
    {"2024-13-01 00:00:00", nullptr},
    {"2024-04-31 00:00:00", nullptr},
    {"2024-03-05 24:00:00", nullptr},
    {"2024-03-05 23:59:60", nullptr},
    {"2024-03-05 14:07", nullptr},
    {"2024-03-05", nullptr},
    {"2024-03-05  14:07:09", nullptr},
    {"2024-03-05T14:07:09.", nullptr},
    {"2024-03-05T14:07:09+24:00", nullptr},
    {"2024-03-05T14:07:09+02:60", nullptr},
    {"2024-03-05T14:07:09 Z", nullptr},
    {"2024-03-05T14:07:09Zx", nullptr},
    {"12:00:05", nullptr},
    {"Site A 12:00", nullptr},
    {"", nullptr},
};

TEST(Timestamp, ParseAndWriteTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const std::optional<Timestamp> time = ParseTimestamp(c.text);
        if (c.written == nullptr) {
            EXPECT_FALSE(time);
            continue;
        }
        ASSERT_TRUE(time);
        EXPECT_EQ(FormatTimestamp(*time), c.written);
        // What is written reads back to the same time.
        const std::optional<Timestamp> again = ParseTimestamp(FormatTimestamp(*time));
        ASSERT_TRUE(again);
        // Instant() must not carry digits that the writing cuts, or the nine-digit case would
        // differ here by 0.789 microseconds.
        EXPECT_EQ(again->Instant(), time->Instant());
    }
}

TEST(Timestamp, InstantsOfZones)
{
    // A time without a zone counts as UTC in Instant(), so it serves as the yardstick for the
    // zoned ones: 14:00 less 2 hours and 06:30 plus 5:30 are both 12:00.
    const double local = ParseTimestamp("2024-03-05 12:00:00")->Instant();
    EXPECT_EQ(ParseTimestamp("2024-03-05 12:00:00Z")->Instant(), local);
    EXPECT_EQ(ParseTimestamp("2024-03-05 14:00:00+02:00")->Instant(), local);
    EXPECT_EQ(ParseTimestamp("2024-03-05 06:30:00-05:30")->Instant(), local);
    EXPECT_EQ(ParseTimestamp("1970-01-01 00:00:00")->Instant(), 0.0);
}

TEST(Timestamp, DefaultOffsetOnlyForTimesWithoutZone)
{
    // The default offset labels the time without shifting it: 12:00 stays 12:00 and gains +01:00.
    // A time that already has a zone keeps it.
    EXPECT_EQ(FormatTimestamp(ParseTimestamp("2024-03-05 12:00:00")->WithDefaultOffset(60)),
              "2024-03-05T12:00:00+01:00");
    EXPECT_EQ(FormatTimestamp(ParseTimestamp("2024-03-05 12:00:00Z")->WithDefaultOffset(60)), "2024-03-05T12:00:00Z");
    EXPECT_EQ(FormatTimestamp(ParseTimestamp("2024-03-05 12:00:00")->WithDefaultOffset(std::nullopt)),
              "2024-03-05T12:00:00");
    EXPECT_EQ(ParseUtcOffset("+05:30"), 330);
    EXPECT_EQ(ParseUtcOffset("-08"), -480);
    EXPECT_EQ(ParseUtcOffset("Z"), 0);
    // An offset other than Z needs its sign, and nothing may follow it.
    EXPECT_FALSE(ParseUtcOffset("5"));
    EXPECT_FALSE(ParseUtcOffset("+05:30x"));
}

TEST(Timestamp, PlusCarriesOverAndShowsTheFraction)
{
    const Timestamp start = *ParseTimestamp("2024-12-31 23:59:59");
    EXPECT_EQ(FormatTimestamp(start.Plus(1.0)), "2025-01-01T00:00:00");
    EXPECT_EQ(FormatTimestamp(start.Plus(0.5)), "2024-12-31T23:59:59.500");
    // 2025 is not a leap year, so 365 days lead to the same date one year on.
    EXPECT_EQ(FormatTimestamp(start.Plus(86400.0 * 365)), "2025-12-31T23:59:59");
    // Half a second is written with three digits, but a microsecond needs six, so the sum must not
    // be shortened to .250.
    EXPECT_EQ(FormatTimestamp(ParseTimestamp("2024-01-01 00:00:00.25")->Plus(0.000001)), "2024-01-01T00:00:00.250001");
}

CaptureRecord Line(std::uint64_t number)
{
    CaptureRecord record;
    record.line = number;
    return record;
}

void Stamp(RecordClock& clock, CaptureRecord& record, const std::string& leading, std::optional<double> arrival = {})
{
    // OwnTime takes the text as a begin and end pointer. An empty arrival stands for a record that
    // was not followed live.
    clock.Stamp(record, clock.OwnTime(leading.data(), leading.data() + leading.size()), arrival);
}

TEST(RecordClock, TimeFromTheFieldThenFromStartThenArrival)
{
    TimeSettings settings;
    settings.start = ParseTimestamp("2024-01-01 00:00:00");
    settings.period = 2.0;
    settings.utcOffsetMinutes = 60;
    RecordClock clock(settings);

    CaptureRecord dated = Line(1);
    Stamp(clock, dated, "2024-06-01 10:00:00");
    // The field wins over the configured start, and having no zone it takes the 60-minute offset,
    // so 10:00 is 09:00 UTC.
    EXPECT_EQ(FormatTimestamp(*dated.time), "2024-06-01T10:00:00+01:00");
    EXPECT_EQ(dated.clock, ParseTimestamp("2024-06-01 09:00:00Z")->Instant());

    RecordClock fromStart(settings);
    CaptureRecord undated = Line(4);
    Stamp(fromStart, undated, "12:00:05");
    EXPECT_EQ(FormatTimestamp(*undated.time), "2024-01-01T00:00:06+01:00");
    CaptureRecord noValues = Line(5);
    // A record without values still takes its place by line number: (5 - 1) * 2 s = 8 s.
    fromStart.StampWithoutValues(noValues);
    EXPECT_EQ(FormatTimestamp(*noValues.time), "2024-01-01T00:00:08+01:00");

    RecordClock live(TimeSettings{});
    CaptureRecord arrived = Line(7);
    Stamp(live, arrived, "12:00:05", 1234.5);
    EXPECT_FALSE(arrived.time);
    // With neither a date nor a start, the arrival drives the clock, but the record gets no
    // calendar time.
    EXPECT_EQ(arrived.clock, 1234.5);

    RecordClock bare(TimeSettings{});
    CaptureRecord counted = Line(11);
    Stamp(bare, counted, "x");
    EXPECT_FALSE(counted.time);
    EXPECT_EQ(counted.clock, 10.0);
}

TEST(RecordClock, NeverGoesBackAndLearnsThePeriod)
{
    RecordClock clock(TimeSettings{});
    const char* times[] = {"2024-01-01 00:00:00", "2024-01-01 00:00:05", "2024-01-01 00:00:10",
                           "2024-01-01 00:00:15", "2024-01-01 00:00:02", "2024-01-01 00:00:20",
                           "2024-01-01 00:01:20", "2024-01-01 00:01:25", "2024-01-01 00:01:30"};
    double previous = 0;
    std::uint64_t line = 1;
    for (const char* time : times) {
        CaptureRecord record = Line(line++);
        Stamp(clock, record, time);
        EXPECT_GE(record.clock, previous);
        previous = record.clock;
    }
    // Only the fall from 00:15 to 00:02 counts as a step; the 60 seconds from 00:20 to 01:20 are a
    // gap.
    EXPECT_EQ(clock.Steps(), 1u);
    ASSERT_TRUE(clock.Period());
    // Five of the eight differences are 5 s, and the odd ones (-13, 18 and 60) must not pull the
    // period away from them.
    EXPECT_EQ(*clock.Period(), 5.0);
}

// Followed live: a jump forward of the records' times while the lines kept arriving at their
// period is the station's clock set forward, not a gap; a jump while the lines stopped is a gap,
// and lines that arrive all at once tell nothing.
TEST(RecordClock, ArrivalsTellAStepForwardFromAGap)
{
    struct Case
    {
        const char* what;
        double arrivalStep; // seconds between the arrivals of the records around the jump; 0: all at once
        bool step;
    };
    const Case cases[] = {{"kept arriving", 1.0, true}, {"silent for the hour", 3600.0, false}, {"all at once", 0.0, false}};
    for (const Case& c : cases) {
        RecordClock clock(TimeSettings{});
        const char* times[] = {"2024-01-01 00:00:00", "2024-01-01 00:00:01", "2024-01-01 00:00:02",
                               "2024-01-01 01:00:03", "2024-01-01 01:00:04"};
        double arrival = 5000.0;
        std::vector<CaptureRecord> records;
        for (std::uint64_t line = 1; line <= 5; ++line) {
            arrival += line == 4 ? c.arrivalStep : 1.0;
            CaptureRecord record = Line(line);
            Stamp(clock, record, times[line - 1], arrival);
            records.push_back(record);
        }
        EXPECT_EQ(FormatTimestamp(*records[3].time), "2024-01-01T01:00:03") << c.what << ": the time as recorded";
        EXPECT_EQ(records[3].clockStep.has_value(), c.step) << c.what;
        EXPECT_EQ(clock.Steps(), c.step ? 1u : 0u) << c.what;
        if (c.step) {
            // The records jump by 3601 s, from 00:00:02 to 01:00:03, of which 1 s is the ordinary
            // period; the other 3600 s are the step.
            EXPECT_EQ(*records[3].clockStep, 3600.0) << c.what;
            // The step is taken out of the clock, which moves 1 s for each of the two records. In
            // a gap it stays in: 3601 + 1 = 3602.
            EXPECT_EQ(records[4].clock - records[2].clock, 2.0) << c.what;
        } else {
            EXPECT_EQ(records[4].clock - records[2].clock, 3602.0) << c.what;
        }
    }
}

TEST(RecordClock, LinesWithoutTheirOwnTimeAmongLinesWithOneHoldTheClock)
{
    RecordClock clock(TimeSettings{});
    const char* leading[] = {"\xEF\xBB\xBF" "2024-01-01 00:00:00", "2024-01-01 00:00:01", "noise",
                             "2024-01-01 00:00:03"};
    std::vector<CaptureRecord> records;
    for (std::uint64_t line = 1; line <= 4; ++line) {
        CaptureRecord record = Line(line);
        Stamp(clock, record, leading[line - 1]);
        records.push_back(record);
    }
    EXPECT_FALSE(records[0].time);
    EXPECT_EQ(records[1].clock - records[0].clock, 1.0) << "the first own time goes on from the lines before";
    EXPECT_EQ(records[2].clock, records[1].clock);
    EXPECT_EQ(records[3].clock - records[1].clock, 2.0);
    EXPECT_FALSE(records[3].clockStep);
    EXPECT_EQ(clock.Untimed(), 2u);
    EXPECT_EQ(clock.FirstUntimed().line, 1u);
}

} // namespace

// Every day of four centuries, both sides of 1970, goes to its date and back, one after another.
TEST(CivilDate, DaysAndDatesFollowOneAnotherAcrossCenturies)
{
    // Starting one day early lets the first pass of the loop be checked against a predecessor too.
    CivilDate previous = CivilFromDays(DaysFromCivil(1799, 12, 31));
    for (std::int64_t days = DaysFromCivil(1800, 1, 1); days <= DaysFromCivil(2200, 12, 31); ++days) {
        const CivilDate date = CivilFromDays(days);
        ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
        const bool nextDay = date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
        const bool nextMonth = date.day == 1 && previous.day == DaysInMonth(previous.year, previous.month) &&
                               (date.month == previous.month + 1 || (date.month == 1 && previous.month == 12 &&
                                                                     date.year == previous.year + 1));
        ASSERT_TRUE(nextDay || nextMonth) << date.year << "-" << date.month << "-" << date.day;
        previous = date;
    }
    // The walk shows only that days follow one another; this fixes where the count starts.
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    // A century year is a leap year only when 400 divides it.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    // Days round down, not toward zero: one second before 1970 belongs to day -1, and so does the
    // exact start of that day.
    EXPECT_EQ(DayOf(-1), -1);
    EXPECT_EQ(DayOf(-kSecondsPerDay), -1);
    EXPECT_EQ(DayOf(kSecondsPerDay - 1), 0);
}
