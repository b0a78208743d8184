#include "tool/CaptureFeed.h"

#include "data/LineCutter.h"

std::string LostLinesNote(const CaptureReader& reader)
{
    const ReaderCounts& counts = reader.Counts();
    std::string note;
    const auto add = [&](std::uint64_t count, const std::string& what) {
        if (count == 0)
            return;
        note += (note.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(counts.noValueLines, counts.noValueLines == 1 ? "line without value fields" : "lines without value fields");
    add(counts.droppedLines, std::string(counts.droppedLines == 1 ? "line" : "lines") + " dropped as longer than " +
                                 std::to_string(LineCutter::kMaxLineLength) + " bytes");
    add(counts.otherFieldCountLines,
            std::string(counts.otherFieldCountLines == 1 ? "line" : "lines") + " with another number of value fields than the instrument's " +
                std::to_string(kInstrumentFields) + ", their values left out (the first: line " +
                std::to_string(counts.firstOtherFieldCountLine) + ")");
    const RecordClock& clock = reader.Clock();
    if (clock.Untimed() > 0)
        add(clock.Untimed(), std::string(clock.Untimed() == 1 ? "line" : "lines") +
                                 " with values but no date-time of its own among lines with one (the first: line " +
                                 std::to_string(clock.FirstUntimedLine()) + ")");
    if (reader.Unfinished() > 0)
        note += (note.empty() ? "" : ", ") + std::string("an unfinished last line of ") +
                std::to_string(reader.Unfinished()) + " bytes not decoded";
    if (note.empty())
        return note;
    return "of " + std::to_string(counts.lines) + " lines: " + note;
}
