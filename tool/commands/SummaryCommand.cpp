// clamtool summary: what a capture holds, per channel and per animal, in one page of text.
#include "analysis/CaptureSummary.h"
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/NumberText.h"
#include "tool/platform/Console.h"

#include <cstdio>
#include <memory>

namespace {

std::string Padded(const std::string& text, std::size_t width)
{
    // Widths count characters; the degree sign takes two bytes in UTF-8.
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return text + std::string(width > characters ? width - characters : 1, ' ');
}

std::string Percent(double share)
{
    return FixedText(share * 100.0, 1);
}

std::string Seconds(double seconds)
{
    return FixedText(seconds, seconds == static_cast<long long>(seconds) ? 0 : 1) + " s";
}

std::string Moment(const EventMoment& moment)
{
    return (moment.time ? FormatTimestamp(*moment.time) + " " : std::string()) + "(line " +
           std::to_string(moment.line) + ")";
}

std::string HealthVerdict(const ClamFigures& clam)
{
    std::string verdict;
    const auto add = [&](bool ever, const char* what, double seconds) {
        if (ever)
            verdict += (verdict.empty() ? "" : "; ") + std::string(what) + " " + Seconds(seconds);
    };
    add(clam.everFlat, "flat sensor", clam.secondsFlat);
    add(clam.everStuckOpen, "stuck open", clam.secondsStuckOpen);
    add(clam.everOutOfRange, "out of range", clam.secondsOutOfRange);
    add(clam.everNoData, "no data", clam.secondsNoData);
    return verdict.empty() ? "ok" : verdict;
}

// How many, and how many an hour of the time the animal was judged.
std::string MicroClosures(const ClamFigures& clam)
{
    const double hours = (clam.secondsOpen + clam.secondsClosed) / 3600.0;
    std::string text = std::to_string(clam.microClosures);
    if (hours > 0)
        text += " (" + FixedText(static_cast<double>(clam.microClosures) / hours, 1) + "/h)";
    return text;
}

std::string SummaryText(const std::string& path, const CaptureAnalysis& analysis, const CaptureSummary& summary)
{
    const ReaderCounts& counts = analysis.Reader().Counts();
    const CaptureFigures& capture = summary.Capture();
    const RecordClock& clock = analysis.Reader().Clock();
    std::string text = "Capture: " + path + "\n";
    if (capture.firstTime && capture.lastTime)
        text += "Time span: " + FormatTimestamp(*capture.firstTime) + " to " + FormatTimestamp(*capture.lastTime) +
                " (" + Seconds(capture.lastClock - capture.firstClock) + ")\n";
    else
        text += "Time span: not known (no date-time in the lines; see --start)\n";
    text += "Lines: " + std::to_string(counts.lines) + "; with values " + std::to_string(counts.valueLines) +
            ", without value fields " + std::to_string(counts.noValueLines) + ", dropped as overlong " +
            std::to_string(counts.droppedLines) + "; unfinished last line: " +
            std::to_string(analysis.Reader().Unfinished()) + " bytes\n";
    const double whole = counts.lines > 0 ? static_cast<double>(counts.wholeLines) / counts.lines : 0.0;
    text += "Completeness: " + Percent(whole) + " % of the lines decoded whole (" + std::to_string(counts.wholeLines) +
            " with every channel a number)\n";
    text += "Record period: " + (clock.Period() ? Seconds(*clock.Period()) : std::string("not known")) + "\n";
    text += "Gaps longer than " + DoubleText(analysis.State().Settings().gap.periods) +
            " record periods: " + std::to_string(capture.gaps);
    if (capture.gaps > 0)
        text += ", " + Seconds(capture.gapSeconds) + " in all, the longest " + Seconds(capture.longestGap) +
                " after " + Moment(*capture.longestGapStart);
    text += "\n";
    if (capture.clockSteps > 0)
        text += "Clock steps (the records' time went back, or jumped while lines kept coming): " +
                std::to_string(capture.clockSteps) + "\n";
    const std::string lost = LostLinesNote(analysis.Reader());
    if (!lost.empty())
        text += "Faults in lines: " + lost + "\n";
    text += "Group alarms: " + std::to_string(capture.groupAlarms) + ", " + Seconds(capture.groupAlarmSeconds) +
            " in all\n";
    if (capture.undetermined > 0)
        text += "Group undetermined (no healthy animal left): " + std::to_string(capture.undetermined) +
                (capture.undetermined == 1 ? " time, " : " times, ") +
                Seconds(capture.undeterminedSeconds) + " in all\n";
    text += "\n";

    text += Padded("Channel", 24) + Padded("Unit", 8) + Padded("Count", 10) + Padded("Missing", 10) +
            Padded("Not number", 12) + Padded("Min", 12) + Padded("Mean", 12) + "Max\n";
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelFigures& figures = summary.Channels()[channel];
        const bool any = figures.values > 0;
        text += Padded(kChannels[channel].title, 24) + Padded(ChannelUnit(channel), 8) +
                Padded(std::to_string(figures.values), 10) + Padded(std::to_string(figures.missing), 10) +
                Padded(std::to_string(figures.notNumbers), 12) +
                Padded(any ? FloatText(static_cast<float>(figures.minimum)) : "-", 12) +
                Padded(any ? FixedText(figures.Mean(), 3) : "-", 12) +
                (any ? FloatText(static_cast<float>(figures.maximum)) : "-") +
                "\n";
    }

    text += "\n" + Padded("Clam", 6) + Padded("Open [%]", 10) + Padded("Closures", 10) + Padded("Closed", 14) +
            Padded("Micro-closures", 22) + "Health\n";
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const ClamFigures& figures = summary.Clam(clam);
        const std::optional<double> share = figures.ShareOpen();
        text += Padded(std::to_string(clam), 6) + Padded(share ? Percent(*share) : "-", 10) +
                Padded(std::to_string(figures.closures), 10) + Padded(Seconds(figures.secondsClosed), 14) +
                Padded(MicroClosures(figures), 22) + HealthVerdict(figures) + "\n";
    }
    return text;
}

std::function<int()> DefineSummary(CLI::App& app)
{
    auto options = std::make_shared<CaptureOptionText>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the summary to FILE (default: standard output)");
    command->footer(
        "Per channel: values that are numbers, fields missing from lines with values, fields that hold no "
        "number, minimum, mean, maximum. Per clam: the share of the judged time it was open, its closures, "
        "the time spent closed, and its health verdict (\"ok\" or each condition it showed, with its time). "
        "For the capture: its time span, the lines read, dropped and unfinished, completeness (the share "
        "of lines whose every channel is a number), gaps in time and group alarms.");

    return [command, options]() {
        const AnalysisSettings settings = AnalysisSettingsFrom(*command, options->time, options->behaviour);
        CaptureRun run(*options);
        CaptureSummary summary;
        CaptureAnalysis analysis(settings, summary);
        run.Analyse(analysis);
        run.Output().Write(PlatformLineEnds(SummaryText(options->capture, analysis, summary)));
        return run.Done(analysis.Reader());
    };
}

} // namespace

int RunSummary(int argc, char** argv)
{
    return RunCommand("summary", "per channel and per animal figures, completeness, gaps and lost lines of a capture", argc, argv, DefineSummary);
}
