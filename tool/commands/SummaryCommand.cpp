// clamtool summary: what a capture holds, per channel and per animal, in one page of text or one JSON object.
#include "analysis/CaptureSummary.h"
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/EventText.h"
#include "tool/formats/Json.h"
#include "tool/formats/NumberText.h"
#include "tool/formats/Utf8.h"
#include "tool/platform/Console.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Counts characters, not bytes, so that a unit with a multi-byte sign keeps its column straight.
// Nothing is cut: a text as wide as the column or wider gets one space, so that it does not run
// into the next; 10 characters in a width of 10 give 11.
std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t characters = Utf8Characters(text);
    return text + std::string(width > characters ? width - characters : 1, ' ');
}

// Takes a share from 0 to 1 and leaves the percent sign to the caller: 0.9876 gives "98.8".
std::string Percent(double share)
{
    return FixedText(share * 100.0, 1);
}

// A whole number loses its decimal, 90 giving "90 s" and 2.5 giving "2.5 s". The test is on the
// exact value, so 2.04 still shows a decimal: "2.0 s". The cast needs a value within the range of
// long long.
std::string Seconds(double seconds)
{
    return FixedText(seconds, seconds == static_cast<long long>(seconds) ? 0 : 1) + " s";
}

std::string Moment(const EventMoment& moment, const std::vector<std::string>* files)
{
    return (moment.time ? FormatTimestamp(*moment.time) + " " : std::string()) + "(" +
           (files ? (*files)[moment.capture] + " " : std::string()) + "line " + std::to_string(moment.line) + ")";
}

// The share of the lines whose every channel is a number; nothing without lines.
std::optional<double> Completeness(const ReaderCounts& counts)
{
    // Zero divided by zero would give NaN; the callers choose what to show instead, 0.0 in the
    // text and null in the JSON.
    if (counts.lines == 0)
        return std::nullopt;
    // Both counts are integers, so without the casts 950 of 1000 would give 0 instead of 0.95.
    return static_cast<double>(counts.wholeLines) / static_cast<double>(counts.lines);
}

// An animal's health conditions: whether each ever stood, and for how long in all.
struct Condition
{
    // Its EventName is the condition's name in the text and, with underscores, in the JSON.
    EventKind kind;
    // Decides whether the condition is told at all; one that stood for 0 seconds is still shown.
    bool ever;
    double seconds;
};

// The one list behind the text's verdict and the JSON's members, so its order is the order in
// both. A condition added here changes the array's size, which SummaryJson repeats, and adds a
// JSON member that the command's footer has to name.
std::array<Condition, 4> Conditions(const ClamFigures& clam)
{
    return {{{EventKind::FlatSensor, clam.everFlat, clam.secondsFlat},
             {EventKind::StuckOpen, clam.everStuckOpen, clam.secondsStuckOpen},
             {EventKind::OutOfRange, clam.everOutOfRange, clam.secondsOutOfRange},
             {EventKind::NoData, clam.everNoData, clam.secondsNoData}}};
}

// Joins the conditions that ever stood, each with its total time, as in "flat sensor 120 s; no
// data 30 s". "ok" stands for an empty list, so it also goes to an animal that was not judged at
// all but showed no condition.
std::string HealthVerdict(const ClamFigures& clam)
{
    std::string verdict;
    // The separator is a plain character pointer; the std::string around the name is what makes +
    // join the two.
    for (const Condition& condition : Conditions(clam))
        if (condition.ever)
            verdict += (verdict.empty() ? "" : "; ") + std::string(EventName(condition.kind)) + " " +
                       Seconds(condition.seconds);
    return verdict.empty() ? "ok" : verdict;
}

// Over the time the animal was judged; nothing when it never was.
std::optional<double> MicroClosuresPerHour(const ClamFigures& clam)
{
    // Time in which the animal was neither open nor closed does not count, so a sensor in doubt
    // for hours does not thin out the rate. 1800 s open and 1800 s closed make one hour, and 12
    // micro-closures then give 12.
    const double hours = (clam.secondsOpen + clam.secondsClosed) / 3600.0;
    // Without judged time there is nothing to divide by.
    if (hours <= 0)
        return std::nullopt;
    return static_cast<double>(clam.microClosures) / hours;
}

// How many, and how many an hour.
std::string MicroClosures(const ClamFigures& clam)
{
    std::string text = std::to_string(clam.microClosures);
    // The rate is left out when it is not known, so the text is "12 (12.0/h)" or just the count.
    if (const std::optional<double> perHour = MicroClosuresPerHour(clam))
        text += " (" + FixedText(*perHour, 1) + "/h)";
    return text;
}

// To be called after the analysis has run, since it reads the totals then standing in the reader
// and the summary. Lines end in a line feed here; the caller turns them into the platform's. Clock
// steps, faults in lines and undetermined times get a line only when there were some, while gaps
// and group alarms are told even when there were none.
std::string SummaryText(const CaptureRun& run, const CaptureAnalysis& analysis, const CaptureSummary& summary)
{
    const ReaderCounts& counts = analysis.Reader().Counts();
    const CaptureFigures& capture = summary.Capture();
    const RecordClock& clock = analysis.Reader().Clock();
    std::string text;
    if (run.Files()) {
        // The empty text marks the first name, which gets the heading instead of a comma. Anything
        // added to the text before this loop would lose the heading.
        for (const std::string& name : run.Names())
            text += (text.empty() ? "Captures: " : ", ") + name;
        text += "\n";
    } else {
        text = "Capture: " + run.Names().front() + "\n";
    }
    // One time alone gives no span. The seconds come from the clock figures, not from subtracting
    // the two times printed.
    if (capture.firstTime && capture.lastTime)
        text += "Time span: " + FormatTimestamp(*capture.firstTime) + " to " + FormatTimestamp(*capture.lastTime) +
                " (" + Seconds(capture.lastClock - capture.firstClock) + ")\n";
    else
        text += "Time span: not known (no date-time in the lines; see --start)\n";
    text += "Lines: " + std::to_string(counts.lines) + "; with values " + std::to_string(counts.valueLines) +
            ", without value fields " + std::to_string(counts.noValueLines) + ", dropped as overlong " +
            std::to_string(counts.droppedLines) + "; unfinished last line: " +
            std::to_string(analysis.Reader().Unfinished()) + " bytes\n";
    // A capture without lines shows 0.0 % here, where the JSON gives null.
    text += "Completeness: " + Percent(Completeness(counts).value_or(0.0)) + " % of the lines decoded whole (" +
            std::to_string(counts.wholeLines) + " with every channel a number)\n";
    text += "Record period: " + (clock.Period() ? Seconds(*clock.Period()) : std::string("not known")) + "\n";
    // The limit is read back from the analysis's settings, so the line names the one the gaps were
    // counted with.
    text += "Gaps longer than " + DoubleText(analysis.State().Settings().gap.periods) +
            " record periods: " + std::to_string(capture.gaps);
    // longestGapStart is optional and read here without a test of its own: it has to be set
    // whenever a gap has been counted.
    if (capture.gaps > 0)
        text += ", " + Seconds(capture.gapSeconds) + " in all, the longest " + Seconds(capture.longestGap) +
                " after " + Moment(*capture.longestGapStart, run.Files());
    text += "\n";
    if (capture.clockSteps > 0)
        text += "Clock steps (the records' time went back, or jumped while lines kept coming): " +
                std::to_string(capture.clockSteps) + "\n";
    // The note is empty when there is nothing to tell, and the line is then left out.
    const std::string lost = LostLinesNote(analysis.Reader(), run.Files());
    if (!lost.empty())
        text += "Faults in lines: " + lost + "\n";
    text += "Group alarms: " + std::to_string(capture.groupAlarms) + ", " + Seconds(capture.groupAlarmSeconds) +
            " in all\n";
    if (capture.undetermined > 0)
        text += "Group undetermined (no healthy animal left): " + std::to_string(capture.undetermined) +
                (capture.undetermined == 1 ? " time, " : " times, ") +
                Seconds(capture.undeterminedSeconds) + " in all\n";
    text += "\n";

    // The widths, 24, 8, 10, 10, 12, 12, 12 and an open last column, are repeated in the rows
    // below; a change to one has to be made in both or the columns drift apart.
    text += Padded("Channel", 24) + Padded("Unit", 8) + Padded("Count", 10) + Padded("Missing", 10) +
            Padded("Not number", 12) + Padded("Min", 12) + Padded("Mean", 12) + "Max\n";
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelFigures& figures = summary.Channels()[channel];
        // Without a number the minimum, mean and maximum mean nothing, so they show as "-". The
        // counts stay, as they tell why.
        const bool any = figures.values > 0;
        // Minimum and maximum are values the sensor gave in single precision, so they are narrowed
        // back before writing: a float 7.1 held as a double would otherwise show digits it never
        // had. The mean is computed, and gets three decimals.
        text += Padded(kChannels[channel].title, 24) + Padded(ChannelUnit(channel), 8) +
                Padded(std::to_string(figures.values), 10) + Padded(std::to_string(figures.missing), 10) +
                Padded(std::to_string(figures.notNumbers), 12) +
                Padded(any ? FloatText(static_cast<float>(figures.minimum)) : "-", 12) +
                Padded(any ? FixedText(figures.Mean(), 3) : "-", 12) +
                (any ? FloatText(static_cast<float>(figures.maximum)) : "-") +
                "\n";
    }

    // The same six columns, with the same widths, as the rows of the loop below.
    text += "\n" + Padded("Clam", 6) + Padded("Open [%]", 10) + Padded("Closures", 10) + Padded("Closed", 14) +
            Padded("Micro-closures", 22) + "Health\n";
    // Animals are numbered from 1, unlike the channels, which count from 0.
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const ClamFigures& figures = summary.Clam(clam);
        // Empty when the share is not known, which gives "-" and not a misleading 0.0.
        const std::optional<double> share = figures.ShareOpen();
        text += Padded(std::to_string(clam), 6) + Padded(share ? Percent(*share) : "-", 10) +
                Padded(std::to_string(figures.closures), 10) + Padded(Seconds(figures.secondsClosed), 14) +
                Padded(MicroClosures(figures), 22) + HealthVerdict(figures) + "\n";
    }
    return text;
}

// The result goes into the object through Raw, so null comes out as JSON's null and not as a
// quoted word.
std::string NumberOrNull(const std::optional<double>& value)
{
    return value ? DoubleText(*value) : "null";
}

// A time is text in JSON, so it is quoted here, while null has to stay bare.
std::string TimeOrNull(const std::optional<Timestamp>& time)
{
    return time ? JsonQuote(FormatTimestamp(*time)) : "null";
}

// A line's number, where 0 says there is none.
std::string LineOrNull(std::uint64_t line)
{
    return line ? std::to_string(line) : "null";
}

// The same figures as the text, as JSON numbers and booleans; null where a figure is not known.
std::string SummaryJson(const CaptureRun& run, const CaptureAnalysis& analysis, const CaptureSummary& summary)
{
    // The same sources as SummaryText, read after the analysis has run.
    const ReaderCounts& counts = analysis.Reader().Counts();
    const CaptureFigures& capture = summary.Capture();
    const RecordClock& clock = analysis.Reader().Clock();
    // The span needs both ends; with one of them missing span_s is null, though the time that is
    // known is still given.
    const bool timed = capture.firstTime && capture.lastTime;
    const std::optional<double> completeness = Completeness(counts);
    const std::optional<EventMoment>& longest = capture.longestGapStart;

    // Raw takes text that is already JSON, such as numbers, null or a finished object; String is
    // for plain text that has yet to be quoted. The first line without a time is asked for only
    // when there was one: otherwise 0 goes to LineOrNull and comes out as null.
    const std::string lines =
        JsonObject()
            .Raw("read", std::to_string(counts.lines))
            .Raw("with_values", std::to_string(counts.valueLines))
            .Raw("whole", std::to_string(counts.wholeLines))
            .Raw("without_value_fields", std::to_string(counts.noValueLines))
            .Raw("dropped_overlong", std::to_string(counts.droppedLines))
            .Raw("other_field_count", std::to_string(counts.otherFieldCountLines))
            .Raw("first_other_field_count_line", LineOrNull(counts.firstOtherFieldCount.line))
            .Raw("without_time", std::to_string(clock.Untimed()))
            .Raw("first_without_time_line", LineOrNull(clock.Untimed() ? clock.FirstUntimed().line : 0))
            .Raw("unfinished_bytes", std::to_string(analysis.Reader().Unfinished()))
            .Text();
    // With no gap, count and total_s are a true 0, but there is no longest one, so its length,
    // time and line are null. A longest gap whose start has no time gives a null time and still
    // its line.
    const std::string gaps =
        JsonObject()
            .Raw("longer_than_periods", DoubleText(analysis.State().Settings().gap.periods))
            .Raw("count", std::to_string(capture.gaps))
            .Raw("total_s", DoubleText(capture.gapSeconds))
            .Raw("longest_s", capture.gaps > 0 ? DoubleText(capture.longestGap) : "null")
            .Raw("longest_start", longest ? TimeOrNull(longest->time) : "null")
            .Raw("longest_start_line", longest ? std::to_string(longest->line) : "null")
            .Text();
    // Gives the group alarms and the undetermined times the same shape, so a reader of the JSON
    // can treat them alike.
    const auto episodes = [](std::uint64_t count, double seconds) {
        return JsonObject().Raw("count", std::to_string(count)).Raw("total_s", DoubleText(seconds)).Text();
    };

    std::vector<std::string> channels;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelFigures& figures = summary.Channels()[channel];
        // As in the text, no number means no minimum, mean or maximum; here they are null.
        const bool any = figures.values > 0;
        // A channel without a unit has an empty text, which becomes null below.
        const std::string unit = ChannelUnit(channel);
        channels.push_back(JsonObject()
                               .String("channel", kChannels[channel].title)
                               .Raw("unit", unit.empty() ? "null" : JsonQuote(unit))
                               .Raw("values", std::to_string(figures.values))
                               .Raw("missing", std::to_string(figures.missing))
                               .Raw("not_numbers", std::to_string(figures.notNumbers))
                               .Raw("min", any ? FloatText(static_cast<float>(figures.minimum)) : "null")
                               // The values' own single precision: more digits would be noise.
                               .Raw("mean", any ? FloatText(static_cast<float>(figures.Mean())) : "null")
                               .Raw("max", any ? FloatText(static_cast<float>(figures.maximum)) : "null")
                               .Text());
    }

    std::vector<std::string> clams;
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const ClamFigures& figures = summary.Clam(clam);
        // A fraction of 1, made a percentage below without rounding: 0.5 gives 50.
        const std::optional<double> share = figures.ShareOpen();
        JsonObject object;
        object.Raw("clam", std::to_string(clam))
            .Raw("open_pct", share ? DoubleText(*share * 100.0) : "null")
            .Raw("closures", std::to_string(figures.closures))
            .Raw("closed_s", DoubleText(figures.secondsClosed))
            .Raw("micro_closures", std::to_string(figures.microClosures))
            .Raw("micro_closures_per_h", NumberOrNull(MicroClosuresPerHour(figures)));
        const std::array<Condition, 4> conditions = Conditions(figures);
        // True when no condition ever stood, the same case in which the text's verdict is "ok".
        const bool ok = std::none_of(conditions.begin(), conditions.end(),
                                     [](const Condition& condition) { return condition.ever; });
        object.Raw("health_ok", ok ? "true" : "false");
        // Makes each member's name from the event's name: "stuck open" becomes "stuck_open", then
        // "stuck_open_s". Renaming an event therefore changes the JSON. A condition that never
        // stood gives null, which keeps it apart from one that stood for 0 seconds.
        for (const Condition& condition : conditions) {
            std::string member = EventName(condition.kind);
            std::replace(member.begin(), member.end(), ' ', '_');
            object.Raw(member + "_s", condition.ever ? DoubleText(condition.seconds) : "null");
        }
        clams.push_back(object.Text());
    }

    JsonObject object;
    // With several captures "capture" stays as a null member, so its key is there in both cases,
    // and the names go into "captures", which is absent for a single one.
    if (run.Files()) {
        std::vector<std::string> names;
        for (const std::string& name : run.Names())
            names.push_back(JsonQuote(name));
        object.Raw("capture", "null").Raw("captures", JsonArray(names));
    } else {
        object.String("capture", run.Names().front());
    }
    // The nested objects and arrays are finished texts by now and go in through Raw; String would
    // quote them as text. The member names are listed in the command's footer too, so the two have
    // to change together.
    return object
               .Raw("first_time", TimeOrNull(capture.firstTime))
               .Raw("last_time", TimeOrNull(capture.lastTime))
               .Raw("span_s", timed ? DoubleText(capture.lastClock - capture.firstClock) : "null")
               .Raw("record_period_s", NumberOrNull(clock.Period()))
               .Raw("completeness_pct", completeness ? DoubleText(*completeness * 100.0) : "null")
               .Raw("lines", lines)
               .Raw("gaps", gaps)
               .Raw("clock_steps", std::to_string(capture.clockSteps))
               .Raw("group_alarms", episodes(capture.groupAlarms, capture.groupAlarmSeconds))
               .Raw("group_undetermined", episodes(capture.undetermined, capture.undeterminedSeconds))
               .Raw("channels", JsonArray(channels))
               .Raw("clams", JsonArray(clams))
               .Text() +
           "\n";
}

// Derived from the common options so that AddCaptureOptions and CaptureRun take it as it is.
struct SummaryOptions : CaptureOptionText
{
    bool json = false;
};

std::function<int()> DefineSummary(CLI::App& app)
{
    // Shared with the returned function, because CLI11 fills these fields by reference after
    // DefineSummary has returned.
    auto options = std::make_shared<SummaryOptions>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the summary to FILE (default: standard output)");
    command->add_flag("--json", options->json, "the same figures as one JSON object instead of text");
    command->footer(
        "Per channel: values that are numbers, fields missing from lines with values, fields that hold no "
        "number, minimum, mean, maximum. Per clam: the share of the judged time it was open, its closures, "
        "the time spent closed, its micro-closures (how many, and how many an hour) and its health verdict "
        "(\"ok\" or each condition it showed, with its time). For the capture: its time span, the lines "
        "read, dropped and unfinished, completeness (the share of lines whose every channel is a number), "
        "gaps in time, clock steps and group alarms. --json: capture (null when several are read, then "
        "captures [names]), first_time, last_time, span_s, "
        "record_period_s, completeness_pct, lines {read, with_values, whole, without_value_fields, "
        "dropped_overlong, other_field_count, first_other_field_count_line, without_time, "
        "first_without_time_line, unfinished_bytes}, gaps {longer_than_periods, count, total_s, longest_s, "
        "longest_start, longest_start_line}, clock_steps, group_alarms and group_undetermined {count, "
        "total_s}, channels [{channel, unit, values, missing, not_numbers, min, mean, max}], clams [{clam, "
        "open_pct, closures, closed_s, micro_closures, micro_closures_per_h, health_ok, flat_sensor_s, "
        "stuck_open_s, out_of_range_s, no_data_s}]; null where a figure is not known, and for a condition "
        "that never stood.");

    return [command, options]() {
        const AnalysisSettings settings{CaptureTimeSettings(*command, *options),
                                        BehaviourSettingsFrom(*command, options->behaviour)};
        CaptureRun run(*options, settings.time);
        // Made before the analysis that reports to it, and so destroyed after it.
        CaptureSummary summary;
        CaptureAnalysis analysis(settings, summary);
        run.Analyse(analysis);
        // Everything is written at once after the reading. Only the text gets the platform's line
        // ends; the JSON keeps its line feed on every platform.
        run.Output().Write(options->json ? SummaryJson(run, analysis, summary)
                                         : PlatformLineEnds(SummaryText(run, analysis, summary)));
        return run.Done(analysis.Reader());
    };
}

} // namespace

int RunSummary(int argc, char** argv)
{
    return RunCommand("summary", "per channel and per animal figures, completeness, gaps and lost lines of a capture", argc, argv, DefineSummary);
}
