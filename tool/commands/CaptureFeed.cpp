#include "tool/commands/CaptureFeed.h"

#include "data/LineCutter.h"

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
