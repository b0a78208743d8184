// clamtool table: the capture as a CSV table with times, line numbers and every channel's value.
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/NumberText.h"

#include <cmath>
#include <memory>

namespace {

// QARTOD flags.
constexpr char kPass = '1';
constexpr char kSuspect = '3';
constexpr char kFail = '4';
constexpr char kMissing = '9';

// Rows of the table: "time,line" then each channel's value (and its flag with --qc), CR LF.
class TableWriter : public RecordSink, public AnalysisListener
{
public:
    TableWriter(OutputFile& output, bool qc, bool allLines) : m_output(output), m_qc(qc), m_allLines(allLines) {}

    void Header()
    {
        std::string header = "time,line";
        for (int channel = 0; channel < kChannelCount; ++channel) {
            header += "," + ChannelColumn(channel);
            if (m_qc)
                header += "," + std::string(kChannels[channel].title) + " QC";
        }
        m_output.Write(header + "\r\n");
    }

    void OnRecord(const CaptureRecord& record) override { Row(record, nullptr); }
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override { Row(record, &behaviour); }
    void OnEvent(const BehaviourEvent&) override {}

private:
    static constexpr std::size_t kRowMax = kTimestampTextMax + 24 + kChannelCount * (kFloatTextMax + 4) + 2;

    void Row(const CaptureRecord& record, const Behaviour* behaviour)
    {
        if (record.kind != LineKind::Values && !m_allLines)
            return;
        char* const begin = m_output.Reserve(kRowMax);
        char* out = begin;
        if (record.time)
            out = FormatTimestamp(*record.time, out);
        *out++ = ',';
        out = WriteUnsigned(out, record.line);
        for (int channel = 0; channel < kChannelCount; ++channel) {
            *out++ = ',';
            if (record.state[channel] == FieldState::Number)
                out = WriteFloat(out, record.value[channel]);
            if (m_qc) {
                *out++ = ',';
                *out++ = Flag(record, channel, behaviour);
            }
        }
        *out++ = '\r';
        *out++ = '\n';
        m_output.Advance(out - begin);
    }

    static char Flag(const CaptureRecord& record, int channel, const Behaviour* behaviour)
    {
        if (record.state[channel] == FieldState::Missing)
            return kMissing;
        if (!record.Usable(channel))
            return kFail;
        const ChannelInfo& info = kChannels[channel];
        const float value = record.value[channel];
        if (value < info.lower || value > info.upper)
            return kSuspect;
        if (channel >= kFirstClamChannel && behaviour != nullptr &&
            !behaviour->Clam(channel - kFirstClamChannel + 1).Healthy())
            return kSuspect;
        return kPass;
    }

    OutputFile& m_output;
    bool m_qc;
    bool m_allLines;
};

struct TableOptions : CaptureOptionText
{
    bool qc = false;
    bool allLines = false;
};

std::function<int()> DefineTable(CLI::App& app)
{
    auto options = std::make_shared<TableOptions>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the table to FILE (default: standard output)");
    command->add_flag("--qc", options->qc,
                      "add a quality flag after each value (QARTOD: 1 pass; 3 suspect: outside the chart's "
                      "scale, or a clam sensor the health check doubts; 4 fail: no number or not finite; "
                      "9 missing)");
    command->add_flag("--all-lines", options->allLines,
                      "also write lines without value fields and lines dropped as overlong, every value "
                      "empty (flag 9)");
    command->footer(
        "The table is RFC 4180 CSV in UTF-8 with CR LF line ends: a header row \"time\", \"line\", then one "
        "column per channel named by its chart's title and unit, e.g. \"Temperature [\xC2\xB0" "C/\xC2\xB0"
        "F]\"; clam gapes are in the sensor's counts. A value is the shortest text that reads back to the "
        "same single-precision number; a field that holds no number, or that the line does not carry, is "
        "empty. \"time\" is ISO 8601 (with the record's offset or Z when it carries one) or empty when "
        "not known; \"line\" is the line's number in the capture. Lines without value fields and lines "
        "dropped as overlong are counted on standard error. The behaviour options matter only with --qc.");

    return [command, options]() {
        AnalysisSettings settings;
        settings.time = TimeSettingsFrom(*command, options->time);
        if (options->qc)
            settings.behaviour = BehaviourSettingsFrom(*command, options->behaviour);
        CaptureRun run(*options);
        TableWriter table(run.Output(), options->qc, options->allLines);
        table.Header();
        if (options->qc) {
            CaptureAnalysis analysis(settings, table);
            run.Analyse(analysis);
            return run.Done(analysis.Reader());
        }
        // Without flags the behaviour is not needed: the reader alone, which is faster.
        CaptureReader reader(settings.time, static_cast<RecordSink&>(table));
        run.Read(reader);
        return run.Done(reader);
    };
}

} // namespace

int RunTable(int argc, char** argv)
{
    return RunCommand("table", "the capture as a CSV table: time, line, every channel's value", argc, argv, DefineTable);
}
