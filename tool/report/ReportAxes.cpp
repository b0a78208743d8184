/*
 * Chooses round steps for time and value axes and writes the labels. TimeTicks turns the wanted
 * pixel spacing into a smallest step in seconds and hands it to the wall-clock or the elapsed
 * variant, each of which takes the first step in its ascending tables that is large enough.
 * ValueTicks works from the data's range instead and also sets the ends of the scale. The text
 * helpers rely on the fixed character positions of WallClockText.
 */
#include "tool/report/ReportAxes.h"

#include "analysis/CivilDate.h"
#include "analysis/Timestamp.h"
#include "tool/formats/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;
constexpr double kMeanMonth = 30.436875 * kDay;
// 1970-01-01 was a Thursday: weeks counted from the Monday after it.
constexpr double kFirstMonday = 4 * kDay;

// Must stay in ascending order: the searches take the first entry that is large enough.
const double kSecondSteps[] = {1,          2,          5,       10,       15,       30,       kMinute,
                               2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour, 2 * kHour,
                               3 * kHour,  6 * kHour,  12 * kHour, kDay,     2 * kDay};
const double kWeekSteps[] = {7 * kDay, 14 * kDay};
const int kMonthSteps[] = {1, 2, 3, 6};
const int kRoundSteps[] = {1, 2, 5};

std::string Two(long long value)
{
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// "HH:MM" or "HH:MM:SS" of a count of seconds within a day (or beyond, for elapsed hours).
std::string ClockText(long long seconds, bool withSeconds, bool padHours)
{
    const long long hours = seconds / 3600;
    std::string text = padHours ? Two(hours) : std::to_string(hours);
    text += ":" + Two(seconds / 60 % 60);
    if (withSeconds)
        text += ":" + Two(seconds % 60);
    return text;
}

long long WholeSeconds(double seconds)
{
    // The small addition keeps a tick computed as 59.9999999 from reading 59. Floor, unlike a
    // plain cast, also rounds readings before 1970 downwards.
    return static_cast<long long>(std::floor(seconds + 1e-6));
}

// The year and month of a wall-clock reading, as months since year 0.
long long MonthIndex(double displaySeconds)
{
    const CivilDate date = CivilFromDays(DayOf(WholeSeconds(displaySeconds)));
    return date.year * 12LL + date.month - 1;
}

// Nothing for a month outside the years a date-time can carry.
std::optional<double> MonthStart(long long monthIndex)
{
    if (monthIndex < 0 || monthIndex >= 10000 * 12)
        return std::nullopt;
    return static_cast<double>(
        DaysFromCivil(static_cast<int>(monthIndex / 12), static_cast<int>(monthIndex % 12) + 1, 1) * kSecondsPerDay);
}

// Ticks at every multiple of step (plus offset) within [from, to].
std::vector<double> EvenTicks(double from, double to, double step, double offset)
{
    std::vector<double> ticks;
    // Each tick is computed from its whole number k, so errors do not add up along the axis. From
    // 10000 with a step of 3600, k starts at ceil(2.78) = 3, the first tick being 10800. The
    // tolerances keep ticks that fall exactly on either end.
    for (double k = std::ceil((from - offset) / step - 1e-9); k * step + offset <= to + 1e-9; ++k)
        ticks.push_back(k * step + offset);
    return ticks;
}

std::vector<AxisTick> WallClockTicks(double from, double to, double minimumStep)
{
    std::vector<AxisTick> ticks;
    for (double step : kSecondSteps) {
        if (step < minimumStep)
            continue;
        std::string lastDate;
        for (double at : EvenTicks(from, to, step, 0)) {
            const std::string text = WallClockText(at);
            AxisTick tick{at, step >= kDay ? text.substr(0, 10) : text.substr(11, step < kMinute ? 8 : 5), {}};
            // The date goes under the first tick and under each tick where it differs from the one
            // before.
            if (step < kDay && text.substr(0, 10) != lastDate)
                tick.second = lastDate = text.substr(0, 10);
            ticks.push_back(tick);
        }
        return ticks;
    }
    for (double step : kWeekSteps) {
        if (step < minimumStep)
            continue;
        for (double at : EvenTicks(from, to, step, kFirstMonday))
            ticks.push_back({at, WallClockText(at).substr(0, 10), {}});
        return ticks;
    }
    // Months, then years (steps of 1, 2, 5 times a power of ten).
    int months = 0;
    for (int step : kMonthSteps)
        if (months == 0 && step * kMeanMonth >= minimumStep)
            months = step;
    // Reached with months still 0 only when six months are too short; it then tries 1, 2, 5, 10,
    // 20, 50 years and so on until one fits.
    for (long long years = 1; months == 0; years *= 10)
        for (int round : kRoundSteps)
            if (months == 0 && round * years * 12 * kMeanMonth >= minimumStep)
                months = static_cast<int>(round * years * 12);
    const long long first = MonthIndex(from);
    // Rounded up to a multiple of the step, so that quarters start in January, April, July and
    // October: from May 1970, index 23644, a step of 3 gives 23646, July. The loop ends past the
    // right end or when MonthStart has no date to give.
    for (long long index = (first + months - 1) / months * months;; index += months) {
        const std::optional<double> at = MonthStart(index);
        if (!at || *at > to + 1e-9)
            break;
        // With from in mid-month, the first index can be that same month, whose start lies before
        // the axis.
        if (*at >= from - 1e-9)
            ticks.push_back({*at, WallClockText(*at).substr(0, months < 12 ? 7 : 4), {}});
    }
    return ticks;
}

std::vector<AxisTick> ElapsedTicks(double from, double to, double minimumStep)
{
    double step = 0;
    for (double candidate : kSecondSteps)
        if (step == 0 && candidate >= minimumStep)
            step = candidate;
    for (double days = 1; step == 0; days *= 10)
        for (int round : kRoundSteps)
            if (step == 0 && round * days * kDay >= minimumStep)
                step = round * days * kDay;
    // An axis of a day or more writes the hour within the day and puts the day count under it
    // where it changes; a shorter one counts hours only. Starting lastDay at -1 gives the first
    // tick its "+0 d".
    const bool days = to - from >= kDay;
    std::vector<AxisTick> ticks;
    long long lastDay = -1;
    for (double at : EvenTicks(from, to, step, 0)) {
        const long long seconds = WholeSeconds(at);
        const long long day = seconds / static_cast<long long>(kDay);
        AxisTick tick{at, {}, {}};
        if (step >= kDay) {
            tick.label = "+" + std::to_string(day) + " d";
        } else if (!days) {
            tick.label = ClockText(seconds, step < kMinute, false);
        } else {
            tick.label = ClockText(seconds % static_cast<long long>(kDay), step < kMinute, true);
            if (day != lastDay)
                tick.second = "+" + std::to_string(lastDay = day) + " d";
        }
        ticks.push_back(tick);
    }
    return ticks;
}

// Large values in three digits and a power of ten, so that a label fits beside its row.
std::string TickText(double value, int decimals)
{
    if (std::fabs(value) < 1e6)
        return FixedText(value, decimals);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

} // namespace

std::vector<AxisTick> TimeTicks(TimeAxisKind kind, double from, double to, double pixels, double minimumSpacing)
{
    const double span = std::max(to - from, 1e-3);
    // A day over 1170 pixels with 100 pixels per label needs 100 * 86400 / 1170 = 7385 s, so the
    // next table entry, 3 h, is taken and ticks stand 146 pixels apart.
    const double minimumStep = minimumSpacing * span / std::max(pixels, 1.0);
    return kind == TimeAxisKind::WallClock ? WallClockTicks(from, to, minimumStep) : ElapsedTicks(from, to, minimumStep);
}

std::string WallClockText(double displaySeconds)
{
    Timestamp time;
    time.civilSeconds = WholeSeconds(displaySeconds);
    std::string text = FormatTimestamp(time);
    // Index 10 lies between date and time. Callers cut the date as the first 10 characters and the
    // time from 11 on.
    text[10] = ' ';
    return text;
}

std::string DurationText(double seconds)
{
    const long long whole = std::max(0LL, WholeSeconds(seconds));
    const long long units[] = {86400, 3600, 60, 1};
    const char* names[] = {" d", " h", " min", " s"};
    for (int i = 0; i < 3; ++i) {
        if (whole < units[i])
            continue;
        // A zero second unit is left out, and smaller ones are not looked at: 93784 s gives "1 d 2
        // h", while 86700 s gives "1 d" though 5 minutes remain. Negative durations count as 0 s.
        std::string text = std::to_string(whole / units[i]) + names[i];
        const long long rest = whole % units[i] / units[i + 1];
        return rest > 0 ? text + " " + std::to_string(rest) + names[i + 1] : text;
    }
    return std::to_string(whole) + " s";
}

ValueAxis ValueTicks(double lowest, double highest, int ticks)
{
    // A single value of 20 is widened to 19 and 21, and 0 to -0.5 and 0.5, so that the logarithm
    // below gets a positive range.
    if (!(highest > lowest)) {
        const double pad = std::max(std::fabs(lowest) * 0.05, 0.5);
        lowest -= pad;
        highest += pad;
    }
    const double range = highest - lowest;
    const double rough = range / std::max(ticks - 1, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Ten times the power serves both as the mark that no step is chosen yet and as the step when
    // no mantissa fits. For 7.2 to 8.1 and 3 ticks, rough is 0.45 and power 0.1, so the step is
    // 0.5.
    double step = 10 * power;
    for (double mantissa : {1.0, 2.0, 2.5, 5.0})
        if (step == 10 * power && mantissa * power >= rough * (1 - 1e-9))
            step = mantissa * power;
    // Decimals enough to tell the ticks apart.
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;

    ValueAxis axis;
    const double first = std::floor(lowest / step + 1e-9);
    const double last = std::ceil(highest / step - 1e-9);
    // The scale ends on round values, a little beyond them, so the trace keeps off the frame.
    const double margin = (last - first) * step * 0.06;
    // Continuing 7.2 to 8.1: first is 14 and last 17, giving ticks at 7.0, 7.5, 8.0 and 8.5 on a
    // scale from 6.91 to 8.59.
    axis.low = first * step - margin;
    axis.high = last * step + margin;
    const int count = static_cast<int>(std::min(last - first, 4.0 * ticks));
    for (int k = 0; k <= count; ++k) {
        const double at = (first + k) * step;
        // A tick at zero is passed as plain 0.0, so that rounding cannot label it with a minus
        // sign.
        std::string label = TickText(std::fabs(at) < step * 1e-9 ? 0.0 : at, decimals);
        if (label[0] == '-')
            label = "\xE2\x88\x92" + label.substr(1);
        axis.ticks.push_back({at, label, {}});
    }
    return axis;
}
