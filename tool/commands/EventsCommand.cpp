// clamtool events: closures, health changes, data gaps and group alarms, one row per event.
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/formats/EventText.h"

#include <memory>

namespace {

// json chooses the output form; the options that several commands share come from the base, so
// AddCaptureOptions can fill this same object.
struct EventsOptions : CaptureOptionText
{
    bool json = false;
};

// Turns the analysis's events into text as they arrive, one row each, and keeps none of them, so
// the rows stand in the order the analysis reports them.
class EventWriter : public AnalysisListener
{
public:
    // output and files are kept as a reference and a pointer, so both must outlive the writer. A
    // null files leaves the file columns out of the header.
    EventWriter(OutputFile& output, EventForm form, const std::vector<std::string>* files)
        : m_output(output), m_form(form), m_files(files)
    {
        // Written on construction, so a capture without events still gives a CSV header. JSON
        // needs none, since its members carry their names.
        if (m_form == EventForm::Csv)
            m_output.Write(EventCsvHeader(files != nullptr) + EventLineEnd(m_form));
    }
    void OnRecord(const CaptureRecord&, const Behaviour&) override {}
    void OnEvent(const BehaviourEvent& event) override
    {
        // Events that are not rows of their own are dropped here, before any text is made.
        if (IsEventRow(event))
            m_output.Write(EventText(event, m_form, m_files) + EventLineEnd(m_form));
    }

private:
    OutputFile& m_output;
    EventForm m_form;
    const std::vector<std::string>* m_files;
};

std::function<int()> DefineEvents(CLI::App& app)
{
    // Shared, because CLI11 writes the parsed values into this object after DefineEvents has
    // returned and the returned function reads them later still.
    auto options = std::make_shared<EventsOptions>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the events to FILE (default: standard output)");
    command->add_flag("--json", options->json, "one JSON object per line instead of CSV");
    command->footer(
        "Fields, the CSV columns and the JSON members under the same names, empty in CSV and null in JSON "
        "where they do not apply: time, line: the record at which the event was recognised; event: closure, "
        "flat sensor, stuck open, out of range, no data, data gap, clock step, group alarm, group "
        "undetermined; phase: begin (a closure starts, a condition or alarm is raised), end (it ends or "
        "clears, or the records resume after a gap) or ongoing (it still stood when the capture ended); "
        "clam: the animal, 1 to 16; start, start_line, end, end_line: the episode's first and last record; "
        "file, start_file, end_file: the capture of line, start_line and end_line, only when several "
        "captures (or a folder, or a pattern) are read; "
        "duration_s: its length in seconds (a clock step's size, negative when the time went back); "
        "lowest_opening_pct: a closure's lowest opening in percent; closed, healthy, needed, animals: the "
        "group's closed healthy animals, the healthy ones, the number the alarm needs and the closed "
        "animals' numbers (separated by spaces in CSV, an array in JSON). A cleared alarm's end is when the "
        "group last fell below the count; its row comes after the clear time. CSV rows end in CR LF "
        "(RFC 4180), JSON lines in LF.");

    // Runs after parsing, so the settings are built here and not above, where the options would
    // still be unset.
    return [command, options]() {
        const AnalysisSettings settings{CaptureTimeSettings(*command, *options),
                                        BehaviourSettingsFrom(*command, options->behaviour)};
        CaptureRun run(*options, settings.time);
        // The writer needs the run's output and file list, and the analysis needs the writer,
        // which fixes the order of these three objects.
        EventWriter writer(run.Output(), options->json ? EventForm::Json : EventForm::Csv, run.Files());
        CaptureAnalysis analysis(settings, writer);
        run.Analyse(analysis);
        // The exit status comes from the run, which is given the reader once everything has been
        // read.
        return run.Done(analysis.Reader());
    };
}

} // namespace

int RunEvents(int argc, char** argv)
{
    return RunCommand("events", "closures, health changes, data gaps and group closure alarms, in time order", argc, argv, DefineEvents);
}
