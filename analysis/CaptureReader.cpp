/*
 * Cuts bytes into lines, decodes each into the one reused m_record, gives it a time and hands it
 * to the sink. Feed passes each cut to OnLine or OnDropped, which number the line, settle its
 * kind, ask InRange about its time, and then stamp, count and deliver it. A line outside the range
 * still takes its number, but goes no further than the count of outside lines. The next line
 * overwrites the record, so a sink must copy what it keeps.
 */
#include "analysis/CaptureReader.h"

#include "data/DecodeRecord.h"

#include <cmath>
#include <cstring>

namespace {

// The channel fed by each frame entry, -1 for entry 7 and the entries past the instrument's fields.
constexpr std::array<int, ValueFrame::kEntries> ChannelOfEntry()
{
    // Inverts kChannels at compile time; entries that no channel names keep the -1 that ValueField
    // tests for.
    std::array<int, ValueFrame::kEntries> channels{};
    for (int& channel : channels)
        channel = -1;
    for (int channel = 0; channel < kChannelCount; ++channel)
        channels[kChannels[channel].entry] = channel;
    return channels;
}

constexpr std::array<int, ValueFrame::kEntries> kChannelOfEntry = ChannelOfEntry();

// Collects what the decoding found into the record; the line end (LF and the CRs before it) is
// no field content, so a field that is only the line end does not count as one.
struct FieldCollector
{
    CaptureRecord& record;
    const ValueFrame& frame;
    const char* contentEnd;
    const char* leadingBegin = nullptr;
    const char* leadingEnd = nullptr;
    int usable = 0; // channels present with a finite number

    void LeadingField(const char* begin, const char* end)
    {
        leadingBegin = begin;
        leadingEnd = end;
    }
    void ValueField(std::size_t entry, const char* begin, const char*, bool isNumber)
    {
        // A line of only CR and LF has its content end at its start, so its fieldCount stays 0 and
        // it becomes NoValues.
        if (begin >= contentEnd)
            return;
        // Counted before the channel is looked up: fields without a channel also belong to the
        // number compared with kInstrumentFields.
        ++record.fieldCount;
        const int channel = kChannelOfEntry[entry];
        if (channel < 0)
            return;
        record.state[channel] = isNumber ? FieldState::Number : FieldState::NotNumber;
        record.value[channel] = frame[entry];
        usable += isNumber && std::isfinite(frame[entry]);
    }
};

} // namespace

CaptureReader::CaptureReader(const TimeSettings& time, RecordSink& sink) : m_sink(sink), m_clock(time)
{
}

void CaptureReader::Feed(const std::uint8_t* data, std::size_t size, std::optional<double> arrival)
{
    m_counts.bytes += size;
    const std::uint8_t* end = data + size;
    // A line cut short by the end of the data waits in the cutter for the next call, and takes the
    // arrival of the call that completes it.
    while (data != end) {
        LineCutter::Cut cut;
        data = m_cutter.Feed(data, end, cut);
        if (cut == LineCutter::Cut::Line)
            OnLine(m_cutter.Line(), m_cutter.LineLength(), arrival);
        else if (cut == LineCutter::Cut::Dropped)
            OnDropped();
    }
}

void CaptureReader::BeginCapture(std::uint32_t capture, std::uint64_t firstLine)
{
    // Asked before the cutter restarts, which discards the unfinished line.
    if (m_cutter.Pending() > 0)
        ++m_counts.unfinishedLines;
    m_cutter.Restart();
    m_record.capture = capture;
    // OnLine and OnDropped increment before use, so the next line gets firstLine itself.
    m_line = firstLine - 1;
    m_lastInRange = false;
}

bool CaptureReader::InRange(const std::optional<Timestamp>& time)
{
    const TimeRange& range = m_clock.Range();
    if (!range.from && !range.to)
        return true;
    // A line without a time shares the verdict on the last line that had one; before any such line
    // it counts as outside.
    if (time)
        m_lastInRange = range.Holds(time->Instant());
    if (!m_lastInRange)
        ++m_counts.outsideLines;
    return m_lastInRange;
}

void ReaderCounts::Add(const CaptureRecord& record)
{
    ++lines;
    switch (record.kind) {
    case LineKind::Values:
        ++valueLines;
        break;
    case LineKind::NoValues:
        ++noValueLines;
        break;
    case LineKind::Dropped:
        ++droppedLines;
        break;
    case LineKind::OtherFieldCount:
        ++otherFieldCountLines;
        if (firstOtherFieldCount.line == 0)
            firstOtherFieldCount = record.Position();
        break;
    }
}

ReaderCounts& ReaderCounts::operator+=(const ReaderCounts& later)
{
    bytes += later.bytes;
    lines += later.lines;
    valueLines += later.valueLines;
    noValueLines += later.noValueLines;
    droppedLines += later.droppedLines;
    otherFieldCountLines += later.otherFieldCountLines;
    // The right-hand counts must come from later input, or the position kept would not be the
    // first.
    if (firstOtherFieldCount.line == 0)
        firstOtherFieldCount = later.firstOtherFieldCount;
    wholeLines += later.wholeLines;
    outsideLines += later.outsideLines;
    unfinishedLines += later.unfinishedLines;
    return *this;
}

void CaptureReader::OnLine(const char* line, std::size_t length, std::optional<double> arrival)
{
    CaptureRecord& record = m_record;
    record.line = ++m_line;
    record.fieldCount = 0;
    record.state.fill(FieldState::Missing);
    record.value.fill(0.0f);
    // The length includes the LF: "12" with CR and LF has length 4, starts here at 3 and ends at
    // 2.
    std::size_t contentLength = length - 1;
    while (contentLength > 0 && line[contentLength - 1] == '\r')
        --contentLength;
    record.text = line;
    record.textLength = contentLength;

    FieldCollector fields{record, m_frame, line + contentLength};
    DecodeRecord(line, length, m_frame, fields);
    // A value such as infinity can be a Number and still not be usable, so it keeps the line from
    // being whole.
    const bool whole = fields.usable == kChannelCount;

    if (record.fieldCount > 0 && record.fieldCount != kInstrumentFields) {
        // Which channel each field belongs to is not known: none is taken, so that no value
        // lands in another channel's column.
        record.kind = LineKind::OtherFieldCount;
        // Decoding has already filled channels by position, so they are emptied again before the
        // record goes out.
        record.state.fill(FieldState::Missing);
        record.value.fill(0.0f);
        if (!InRange(m_clock.GeneratedTime(record.line)))
            return;
        m_clock.StampWithoutValues(record);
    } else if (record.fieldCount > 0) {
        record.kind = LineKind::Values;
        const std::optional<Timestamp> own = OwnTime(fields.leadingBegin, fields.leadingEnd);
        if (!InRange(own ? own : m_clock.GeneratedTime(record.line)))
            return;
        m_clock.Stamp(record, own, arrival);
        // Counted here because ReaderCounts::Add sees only the record, which does not carry the
        // number of usable channels.
        m_counts.wholeLines += whole;
    } else {
        record.kind = LineKind::NoValues;
        if (!InRange(m_clock.GeneratedTime(record.line)))
            return;
        m_clock.StampWithoutValues(record);
    }
    m_counts.Add(record);
    m_sink.OnRecord(record);
}

std::optional<Timestamp> CaptureReader::OwnTime(const char* begin, const char* end)
{
    // Only the seconds of the fixed form are read afresh: with the date, hour and minute of a
    // time read before and seconds from 00 to 59 the text is a time just as valid.
    constexpr std::size_t kSecondsAt = kFixedTimeLength - 2;
    // A line without a leading field arrives with two null pointers and length 0, so it leaves
    // here before any character is read.
    if (static_cast<std::size_t>(end - begin) != kFixedTimeLength)
        return m_clock.OwnTime(begin, end);
    // Unsigned, so a character below '0' wraps to a large number and fails the same upper limit as
    // one above '9'.
    const unsigned tens = static_cast<unsigned>(begin[kSecondsAt] - '0');
    const unsigned ones = static_cast<unsigned>(begin[kSecondsAt + 1] - '0');
    if (m_fixedTime && tens < 6 && ones < 10 && std::memcmp(begin, m_fixedText.data(), kSecondsAt) == 0) {
        const int before = (m_fixedText[kSecondsAt] - '0') * 10 + (m_fixedText[kSecondsAt + 1] - '0');
        // Moves the kept time by the difference: from second 58 to 59 adds 1, from 59 back to 05
        // takes off 54. The kept text must change with it, as the next difference is taken from
        // there. A new minute fails the comparison above and is read in full.
        m_fixedTime->civilSeconds += static_cast<int>(tens * 10 + ones) - before;
        m_fixedText[kSecondsAt] = begin[kSecondsAt];
        m_fixedText[kSecondsAt + 1] = begin[kSecondsAt + 1];
        return m_fixedTime;
    }
    const std::optional<Timestamp> own = m_clock.OwnTime(begin, end);
    // A text that is no time leaves the last good one in place for the lines after it.
    if (own) {
        std::memcpy(m_fixedText.data(), begin, kFixedTimeLength);
        m_fixedTime = own;
    }
    return own;
}

void CaptureReader::OnDropped()
{
    CaptureRecord& record = m_record;
    record.line = ++m_line;
    record.kind = LineKind::Dropped;
    record.fieldCount = 0;
    record.state.fill(FieldState::Missing);
    record.value.fill(0.0f);
    // There is no line text to show, and the pointer left from the line before must not go out
    // with this record.
    record.text = nullptr;
    record.textLength = 0;
    if (!InRange(m_clock.GeneratedTime(record.line)))
        return;
    m_clock.StampWithoutValues(record);
    m_counts.Add(record);
    m_sink.OnRecord(record);
}

void CaptureReader::Restart()
{
    m_cutter.Restart();
    m_clock.Restart();
    m_counts = ReaderCounts{};
    m_line = 0;
    // As at the start, lines without a time are outside a set range until a timed one falls within
    // it.
    m_lastInRange = false;
}
