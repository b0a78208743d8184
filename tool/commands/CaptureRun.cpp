#include "tool/commands/CaptureRun.h"

#include "data/LineCutter.h"

#include <iostream>

void AddCaptureOptions(CLI::App& command, CaptureOptionText& text, const std::string& outputHelp, bool outputRequired)
{
    command.add_option("CAPTURE", text.capture, "the capture file (\"-\": standard input)")->required();
    command.add_option("-o,--output", text.output, outputHelp)->type_name("FILE")->required(outputRequired);
    AddTimeOptions(command, text.time);
    AddBehaviourOptions(command, text.behaviour);
}

CaptureRun::CaptureRun(const CaptureOptionText& options) : m_input(options.capture), m_output(options.output) {}

template <class Consumer>
void CaptureRun::Feed(Consumer& consumer)
{
    for (;;) {
        const std::vector<std::uint8_t>& chunk = m_input.Read();
        if (chunk.empty())
            return;
        consumer.Feed(chunk.data(), chunk.size());
    }
}

void CaptureRun::Analyse(CaptureAnalysis& analysis)
{
    Feed(analysis);
    analysis.Finish();
}

void CaptureRun::Read(CaptureReader& reader)
{
    Feed(reader);
}

int CaptureRun::Done(const CaptureReader& reader)
{
    m_output.Commit();
    const std::string note = LostLinesNote(reader);
    if (!note.empty())
        std::cerr << "clamtool: " << m_input.Path() << ": " << note << "\n";
    return 0;
}

std::string LostLinesNote(const CaptureReader& reader)
{
    const ReaderCounts& counts = reader.Counts();
    std::string note;
    // "N line(s) <what>".
    const auto add = [&](std::uint64_t count, const std::string& what) {
        if (count == 0)
            return;
        note += (note.empty() ? "" : ", ") + std::to_string(count) + (count == 1 ? " line " : " lines ") + what;
    };
    add(counts.noValueLines, "without value fields");
    add(counts.droppedLines, "dropped as longer than " + std::to_string(LineCutter::kMaxLineLength) + " bytes");
    add(counts.otherFieldCountLines, "with another number of value fields than the instrument's " +
                                         std::to_string(kInstrumentFields) + ", their values left out (the first: line " +
                                         std::to_string(counts.firstOtherFieldCountLine) + ")");
    const RecordClock& clock = reader.Clock();
    add(clock.Untimed(), "with values but no date-time of its own among lines with one (the first: line " +
                             std::to_string(clock.FirstUntimedLine()) + ")");
    if (reader.Unfinished() > 0)
        note += (note.empty() ? "" : ", ") + std::string("an unfinished last line of ") +
                std::to_string(reader.Unfinished()) + " bytes not decoded";
    if (note.empty())
        return note;
    return "of " + std::to_string(counts.lines) + " lines: " + note;
}
