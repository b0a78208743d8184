// Reads a capture: bytes in, one CaptureRecord per line out, constant memory whatever the size.
#pragma once

#include "analysis/CaptureRecord.h"
#include "analysis/History.h"
#include "analysis/RecordClock.h"
#include "data/LineCutter.h"
#include "data/ValueFrame.h"

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>

class RecordSink
{
public:
    virtual void OnRecord(const CaptureRecord& record) = 0;

protected:
    ~RecordSink() = default;
};

// Of the lines read (those outside the time range are only counted as such).
struct ReaderCounts
{
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0; // every line ended by an LF, dropped ones included
    std::uint64_t valueLines = 0;
    std::uint64_t noValueLines = 0;
    std::uint64_t droppedLines = 0;
    std::uint64_t otherFieldCountLines = 0; // value fields, but not as many as the instrument sends
    LinePosition firstOtherFieldCount;
    std::uint64_t wholeLines = 0; // every channel a finite number
    std::uint64_t outsideLines = 0; // outside the time range, passed over
    // Captures of the history that ended in a line no LF finished, the last capture aside.
    std::uint64_t unfinishedLines = 0;

    // One more line, counted by its kind.
    void Add(const CaptureRecord& record);
    // The counts of a later part of the same history.
    ReaderCounts& operator+=(const ReaderCounts& later);
};

// Lines are cut by the line store's own rule (LineCutter), every byte as stored: 0x1A and 0x00 are
// data, and CR LF or CR CR LF (the capture's text mode) end a line just as LF does. Each line is
// decoded by DecodeRecord, so the values are those the charts showed. A line outside the time
// range is passed over: neither stamped nor handed out; a line without a time of its own or from
// the start goes with the line before it (out when it is its capture's first).
class CaptureReader : public HistoryTarget
{
public:
    CaptureReader(const TimeSettings& time, RecordSink& sink);

    // Bytes in the order stored; `arrival` is when they arrived (seconds), for a capture followed
    // live. Hands every line that ends in them to the sink.
    void Feed(const std::uint8_t* data, std::size_t size, std::optional<double> arrival);
    void Feed(const std::uint8_t* data, std::size_t size) override { Feed(data, size, std::nullopt); }
    // The next capture of a history (or a later piece of this one): a line left unfinished before
    // it is not decoded; the clock goes on.
    void BeginCapture(std::uint32_t capture, std::uint64_t firstLine) override;
    // A new acquisition: the capture was emptied and is written anew.
    void Restart();

    const ReaderCounts& Counts() const { return m_counts; }
    // Bytes of a last line that no LF has ended yet (a capture cut mid-line or still being written);
    // such a line is not decoded, as the monitor never shows it.
    std::size_t Unfinished() const { return m_cutter.Pending(); }
    const RecordClock& Clock() const { return m_clock; }

private:
    void OnLine(const char* line, std::size_t length, std::optional<double> arrival);
    // The clock's reading of a leading field, the instrument's fixed form taken from the last one
    // read when only its seconds differ.
    std::optional<Timestamp> OwnTime(const char* begin, const char* end);
    void OnDropped();
    // Whether a line of that time is read; counts the one that is not.
    bool InRange(const std::optional<Timestamp>& time);

    RecordSink& m_sink;
    RecordClock m_clock;
    LineCutter m_cutter;
    ValueFrame m_frame;
    CaptureRecord m_record;
    ReaderCounts m_counts;
    std::uint64_t m_line = 0; // the last line's number in its capture
    // The last leading field of the fixed form "YYYY-MM-DD HH:MM:SS" that read as a time, and that time.
    static constexpr std::size_t kFixedTimeLength = 19;
    std::array<char, kFixedTimeLength> m_fixedText{};
    std::optional<Timestamp> m_fixedTime;
    bool m_lastInRange = false;
};
