// clamtool events: closures, health changes, data gaps and group alarms, one row per event.
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/formats/EventText.h"

#include <memory>

namespace {

struct EventsOptions : CaptureOptionText
{
    bool json = false;
};

class EventWriter : public AnalysisListener
{
public:
    EventWriter(OutputFile& output, bool json) : m_output(output), m_json(json)
    {
        if (!m_json)
            m_output.Write(EventCsvHeader());
    }
    void OnRecord(const CaptureRecord&, const Behaviour&) override {}
    void OnEvent(const BehaviourEvent& event) override
    {
        if (IsEventRow(event))
            m_output.Write(m_json ? EventJson(event) + "\n" : EventCsvRow(event));
    }

private:
    OutputFile& m_output;
    bool m_json;
};

std::function<int()> DefineEvents(CLI::App& app)
{
    auto options = std::make_shared<EventsOptions>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the events to FILE (default: standard output)");
    command->add_flag("--json", options->json, "one JSON object per line instead of CSV");
    command->footer(
        "CSV columns: time and line of the record at which the event was recognised; event (closure, flat "
        "sensor, stuck open, out of range, no data, data gap, clock step, group alarm, group undetermined); phase (begin: a closure starts or a "
        "condition or alarm is raised; end: it ends or clears, or the records resume after a gap; ongoing: "
        "it still stood when the capture ended); clam; start and end (time and line) of the episode, its "
        "duration in seconds; a closure's lowest opening in percent; for a group alarm the closed healthy "
        "animals, the healthy ones, the number needed and the closed animals' numbers. A cleared alarm's "
        "end is when the group last fell below the count; its row comes after the clear time.");

    return [command, options]() {
        const AnalysisSettings settings = AnalysisSettingsFrom(*command, options->time, options->behaviour);
        CaptureRun run(*options);
        EventWriter writer(run.Output(), options->json);
        CaptureAnalysis analysis(settings, writer);
        run.Analyse(analysis);
        return run.Done(analysis.Reader());
    };
}

} // namespace

int RunEvents(int argc, char** argv)
{
    return RunCommand("events", "closures, health changes, data gaps and group closure alarms, in time order", argc, argv, DefineEvents);
}
