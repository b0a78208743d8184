// clamtool report: one picture of a capture, the water quality and every animal over time.
#include "analysis/ReportSeries.h"
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/report/DailyBulletin.h"
#include "tool/report/ReportSvg.h"

#include <memory>

namespace {

// Declares the options on `app` and returns the work to be run once the command line is parsed.
// CLI11 writes into the option texts by reference after this function has returned, so shared
// pointers, copied into the returned function, keep them alive. The `command` and option pointers
// are only borrowed: `app` has to outlive the returned function.
std::function<int()> DefineReport(CLI::App& app)
{
    auto options = std::make_shared<CaptureOptionText>();
    auto daily = std::make_shared<std::string>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the picture to FILE, an SVG document (\"-\": standard output)");
    CLI::Option* output = command->get_option("--output");
    CLI::Option* dailyOption =
        command
            ->add_option("--daily", *daily,
                         "write one picture per day to DIR (YYYY-MM-DD.svg, midnight to midnight of the records' "
                         "time) and DIR/index.html listing the days, newest first, with each day's closures, group "
                         "alarms, health changes and completeness; DIR is created when missing")
            ->type_name("DIR")
            ->excludes(output);
    command->footer(
        "The picture (SVG, UTF-8, 1400 pixels wide) shows the seven water-quality channels in their units and "
        "the sixteen animals' opening in percent over time, on one time axis with dates. Each pixel column "
        "shows the lowest to highest value of its stretch of time and their mean, so a capture of any size "
        "makes a picture of the same size, read in one pass. Shaded: each animal's closures (paler where it "
        "was closed for part of a column), the group alarm while it stood, sensors the health check "
        "doubts, the time an animal's opening is not judged yet, and gaps in the data; the behaviour "
        "options set these as for 'events'. The title gives the time span and the completeness (the "
        "share of lines whose every channel is a number), as 'summary' does. A capture whose lines carry "
        "no date-time is drawn over the time since its first line (one --period per line; --start gives "
        "dates); a capture without any line of values gives a picture that says so. Lines without values "
        "and lines dropped as overlong are counted under the title. With --daily, one pass through the capture "
        "gives each day's picture and the index; a day's completeness there is its records over those the record "
        "period gives from midnight to midnight (the first day from its first record, the last to its last).");

    return [command, options, daily, output, dailyOption]() {
        // excludes() bars --output and --daily together but asks for neither, so a command line
        // with none of them is refused here, before CaptureRun is made.
        if (output->count() == 0 && dailyOption->count() == 0)
            throw CLI::RequiredError("--output is required (or --daily DIR)", CLI::ExitCodes::RequiredError);
        const AnalysisSettings settings{CaptureTimeSettings(*command, *options),
                                        BehaviourSettingsFrom(*command, options->behaviour)};
        CaptureRun run(*options, settings.time);
        ReportFacts facts;
        facts.capture = run.Title();
        // Set before any line is read, so this is the period from the options or else the default,
        // not one found in the records.
        facts.linePeriod = settings.time.period.value_or(RecordClock::kDefaultPeriod);
        facts.closure = settings.behaviour.closure;
        if (dailyOption->count() > 0) {
            // The bulletin is the analysis's listener and so is made first. Its Finish comes after
            // Analyse, because the clock's period may be known only once the records have been
            // read; the default stands in when the clock has none. This branch leaves facts.counts
            // unset.
            DailyBulletin bulletin(*daily, facts);
            CaptureAnalysis analysis(settings, bulletin);
            run.Analyse(analysis);
            bulletin.Finish(analysis.Reader().Clock().Period().value_or(RecordClock::kDefaultPeriod));
            return run.Done(analysis.Reader());
        }
        // Without --daily the whole capture is gathered in one series and drawn once at the end.
        ReportSeries series;
        CaptureAnalysis analysis(settings, series);
        run.Analyse(analysis);
        // The reader's counts are complete only after Analyse, so they are copied between the
        // reading and the drawing; taken earlier, the picture would tell of too few lines.
        facts.counts = analysis.Reader().Counts();
        run.Output().Write(ReportSvg(series, facts));
        return run.Done(analysis.Reader());
    };
}

} // namespace

int RunReport(int argc, char** argv)
{
    return RunCommand("report", "one picture of a capture: water quality and every animal's opening over time",
                      argc, argv, DefineReport);
}
