/*
 * Turns the command-line text of the time and behaviour options into analysis settings, in two
 * phases. First the Add functions register the options on a CLI11 command and bind them to text
 * structs, which must therefore outlive the parse. After the command has parsed, the From
 * functions read the same command and structs, convert durations, references, times and
 * percentiles, and leave the settings' own defaults in place where an option was not given. Text
 * that cannot be converted ends in a CLI::ValidationError naming the option, so a caller gets
 * either complete settings or an exception.
 */
#include "tool/commands/AnalysisOptions.h"

#include <cmath>
#include <cstdlib>

// Accepts the text only if strtod consumes all of it, so "12x" and "5 " fail while leading blanks
// pass. Infinity, NaN and values that overflow to infinity count as no number, as does empty text.
std::optional<double> ParseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// ParseDuration lets a sign through, so negative values are refused here. Zero passes; an option
// that needs more than zero must check that itself, as --period does.
double Duration(const std::string& option, const std::string& text)
{
    const std::optional<double> seconds = ParseDuration(text);
    if (!seconds || *seconds < 0)
        throw CLI::ValidationError(option, "wants a duration such as 90, 90s, 5m, 3h or 1d, not '" + text + "'");
    return *seconds;
}

// Writes a default for the help in a form ParseDuration reads back, e.g. 300 as "300s".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%gs", seconds);
    return text;
}

// "CLOSED:OPEN" for every clam, "N=CLOSED:OPEN" for clam N; either side may be left empty.
void ApplyReference(const std::string& text, OpeningSettings& opening)
{
    // Throws and never returns, which is why the code after each check may dereference the
    // optionals without testing again.
    const auto fail = [&] {
        throw CLI::ValidationError("--ref", "wants [CLAM=]CLOSED:OPEN in counts, e.g. 3=80:1900 or :2000, not '" +
                                                text + "'");
    };
    std::string rest = text;
    // Without "N=" the range covers every clam. "3=80:1900" narrows it to clam 3, stored at index
    // 2; ":2000" keeps all clams and sets just their open reference.
    int first = 1;
    int last = kClamCount;
    const std::size_t equals = rest.find('=');
    if (equals != std::string::npos) {
        const std::optional<double> clam = ParseNumber(rest.substr(0, equals));
        if (!clam || *clam != std::floor(*clam) || *clam < 1 || *clam > kClamCount)
            fail();
        first = last = static_cast<int>(*clam);
        rest = rest.substr(equals + 1);
    }
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos)
        fail();
    const std::string closedText = rest.substr(0, colon);
    const std::string openText = rest.substr(colon + 1);
    const std::optional<double> closed = ParseNumber(closedText);
    const std::optional<double> open = ParseNumber(openText);
    // An empty optional can mean an empty side, which is allowed, or a malformed one, so the text
    // itself is tested too. "80:" passes; ":" and "80:x" fail, and so does "1:2:3", whose open
    // side would be "2:3".
    if ((!closedText.empty() && !closed) || (!openText.empty() && !open) || (closedText.empty() && openText.empty()))
        fail();
    // A side left empty keeps what an earlier --ref stored. References are applied in command-line
    // order, so ":2000" followed by "3=:1900" gives clam 3 an open reference of 1900 and the
    // others 2000.
    for (int clam = first; clam <= last; ++clam) {
        if (closed)
            opening.closedReference[clam - 1] = closed;
        if (open)
            opening.openReference[clam - 1] = open;
    }
}

// Tells an option typed by the user from one left at its default. The option must have been
// registered on this command, since get_option throws for an unknown name, and the count means
// something only after parsing.
bool Given(const CLI::App& command, const char* name)
{
    return command.get_option(name)->count() > 0;
}

} // namespace

// Strips at most one unit letter and scales the rest to seconds: "5m" gives 5 * 60 = 300, "1.5h"
// gives 5400, and "90" stays 90. A lone "m" leaves an empty number and fails, as does "5ms", which
// leaves "5m".
std::optional<double> ParseDuration(const std::string& text)
{
    static const std::pair<char, double> kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    double scale = 1;
    std::string number = text;
    // Calling back() on an empty string is undefined, so empty text goes straight to ParseNumber,
    // which rejects it.
    if (!number.empty()) {
        for (const auto& unit : kUnits) {
            if (number.back() == unit.first) {
                scale = unit.second;
                number.pop_back();
                break;
            }
        }
    }
    const std::optional<double> value = ParseNumber(number);
    if (!value)
        return std::nullopt;
    return *value * scale;
}

void AddTimeOptions(CLI::App& command, TimeOptionText& text)
{
    command.add_option("--start", text.start,
                       "time of line 1, for lines whose leading field is no date-time (ISO 8601: "
                       "YYYY-MM-DD HH:MM:SS or with T, optional fraction, optional Z or +hh:mm); "
                       "line n is then at START + (n - 1) * PERIOD")
        ->type_name("TIME");
    command.add_option("--period", text.period,
                       "seconds from one record to the next (default: 1 for times from --start; the "
                       "gap rule learns it from the records' times)")
        ->type_name("DURATION");
    command.add_option("--utc-offset", text.utcOffset,
                       "what the station's clock is (+hh:mm, -hh:mm or Z), for times that carry no zone; "
                       "without it such times are written as local times, without a suffix")
        ->type_name("OFFSET");
}

void AddBehaviourOptions(CLI::App& command, BehaviourOptionText& text)
{
    // The help takes its defaults from the same default-constructed settings that
    // BehaviourSettingsFrom starts from, so the two agree.
    const BehaviourSettings defaults;
    const std::string group = "Behaviour";
    command.add_option("--ref", text.references,
                       "fix the closed and open references (counts) instead of learning them: CLOSED:OPEN "
                       "for every clam or CLAM=CLOSED:OPEN for one; either side may stay empty (repeatable)")
        ->type_name("[CLAM=]CLOSED:OPEN")
        ->group(group);
    // For durations default_str changes the help alone and leaves the bound text untouched. The
    // default therefore comes from the settings, and BehaviourSettingsFrom must ask Given before
    // converting the text.
    command.add_option("--learn", text.learn, "learn each animal's references this long before judging its opening")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.opening.learnSeconds))
        ->group(group);
    command.add_option("--percentiles", text.percentiles,
                       "percentiles of the gapes seen that give the closed and open references")
        ->type_name("LOW,HIGH")
        ->default_str("5,95")
        ->group(group);
    // Unlike default_str, default_val also writes the value into the bound field, which lets
    // BehaviourSettingsFrom copy the plain numbers without asking whether they were given.
    command.add_option("--min-range", text.minimumRange,
                       "the closed reference lies at least this many counts below the open one")
        ->default_val(defaults.opening.minimumRange)
        ->group(group);
    command.add_option("--close-below", text.closeBelow, "an animal is closed when its opening falls below this (%)")
        ->default_val(defaults.closure.closeBelow)
        ->group(group);
    command.add_option("--reopen-above", text.reopenAbove, "and open again when it rises above this (%)")
        ->default_val(defaults.closure.reopenAbove)
        ->group(group);
    command.add_option("--min-closure", text.minClosure,
                       "a closure shorter than this is a micro-closure: counted in the summary, not an event, "
                       "and not a closure for the group alarm")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.closure.minimumSeconds))
        ->group(group);
    command.add_option("--flat-range", text.flatRange,
                       "flat sensor: every gape within a band narrower than this (counts) ...")
        ->default_val(defaults.health.flatRange)
        ->group(group);
    command.add_option("--flat-time", text.flatTime, "... for this long")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.health.flatSeconds))
        ->group(group);
    command.add_option("--wide-open", text.wideOpen,
                       "stuck open (a dead animal): flat, at an opening of at least this (%, against the "
                       "references from before it stopped moving) ...")
        ->default_val(defaults.health.wideOpen)
        ->group(group);
    command.add_option("--stuck-time", text.stuckTime, "... for this long")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.health.stuckSeconds))
        ->group(group);
    command.add_option("--gap-periods", text.gapPeriods,
                       "a step between records longer than this many record periods is a data gap")
        ->default_val(defaults.gap.periods)
        ->group(group);
    command.add_option("--group-count", text.groupCount,
                       "group alarm: at least this many healthy animals closed together (default: half of "
                       "the healthy ones, rounded up) ...")
        ->type_name("K")
        ->group(group);
    command.add_option("--group-time", text.groupTime, "... for this long")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.group.holdSeconds))
        ->group(group);
    command.add_option("--group-clear", text.groupClear,
                       "the alarm clears once fewer than K are closed for this long")
        ->type_name("DURATION")
        ->default_str(Seconds(defaults.group.clearSeconds))
        ->group(group);
}

// An option not given leaves its field as TimeSettings constructs it, so later code can tell a
// missing value from a chosen one.
TimeSettings TimeSettingsFrom(const CLI::App& command, const TimeOptionText& text)
{
    TimeSettings settings;
    if (Given(command, "--start")) {
        settings.start = ParseTimestamp(text.start);
        if (!settings.start)
            throw CLI::ValidationError("--start", "wants a date-time such as 2024-05-01T08:00:00, not '" +
                                                      text.start + "'");
    }
    if (Given(command, "--period")) {
        settings.period = Duration("--period", text.period);
        // Duration allows zero, but a record period of zero would put every line at the start
        // time.
        if (*settings.period <= 0)
            throw CLI::ValidationError("--period", "must be above 0");
    }
    if (Given(command, "--utc-offset")) {
        settings.utcOffsetMinutes = ParseUtcOffset(text.utcOffset);
        if (!settings.utcOffsetMinutes)
            throw CLI::ValidationError("--utc-offset", "wants +hh:mm, -hh:mm or Z, not '" + text.utcOffset + "'");
    }
    return settings;
}

AnalysisSettings AnalysisSettingsFrom(const CLI::App& command, const TimeOptionText& time,
                                      const BehaviourOptionText& behaviour)
{
    // Braced initialisers are evaluated left to right, so a bad time option is reported before a
    // bad behaviour option.
    return {TimeSettingsFrom(command, time), BehaviourSettingsFrom(command, behaviour)};
}

BehaviourSettings BehaviourSettingsFrom(const CLI::App& command, const BehaviourOptionText& text)
{
    BehaviourSettings settings;
    for (const std::string& reference : text.references)
        ApplyReference(reference, settings.opening);
    if (Given(command, "--learn"))
        settings.opening.learnSeconds = Duration("--learn", text.learn);
    if (Given(command, "--percentiles")) {
        const std::size_t comma = text.percentiles.find(',');
        const std::optional<double> low = ParseNumber(text.percentiles.substr(0, comma));
        // Without the comma test, npos + 1 would wrap to 0 and the whole text would be read again,
        // making "5" both the low and the high percentile.
        const std::optional<double> high =
            comma == std::string::npos ? std::nullopt : ParseNumber(text.percentiles.substr(comma + 1));
        if (!low || !high)
            throw CLI::ValidationError("--percentiles", "wants LOW,HIGH, e.g. 5,95, not '" + text.percentiles + "'");
        settings.opening.lowPercentile = *low;
        settings.opening.highPercentile = *high;
    }
    // Copied unconditionally, which relies on AddBehaviourOptions having seeded this same struct
    // through default_val.
    settings.opening.minimumRange = text.minimumRange;
    settings.closure.closeBelow = text.closeBelow;
    settings.closure.reopenAbove = text.reopenAbove;
    if (Given(command, "--min-closure"))
        settings.closure.minimumSeconds = Duration("--min-closure", text.minClosure);
    settings.health.flatRange = text.flatRange;
    if (Given(command, "--flat-time"))
        settings.health.flatSeconds = Duration("--flat-time", text.flatTime);
    settings.health.wideOpen = text.wideOpen;
    if (Given(command, "--stuck-time"))
        settings.health.stuckSeconds = Duration("--stuck-time", text.stuckTime);
    settings.gap.periods = text.gapPeriods;
    // No default is registered for this option, so the count is copied only when given; otherwise
    // the setting keeps its own initial state.
    if (Given(command, "--group-count"))
        settings.group.count = text.groupCount;
    if (Given(command, "--group-time"))
        settings.group.holdSeconds = Duration("--group-time", text.groupTime);
    if (Given(command, "--group-clear"))
        settings.group.clearSeconds = Duration("--group-clear", text.groupClear);
    // Checked last, once defaults and options are merged, so that the check sees the values as
    // they will be used together. An empty string means no problem was found.
    const std::string problem = CheckSettings(settings);
    if (!problem.empty())
        throw CLI::ValidationError(problem);
    return settings;
}
