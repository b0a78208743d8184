// One capture's bytes into the station store. Its first line and then its blocks, one by one, find
// the capture the store holds already, under whatever name it comes now (the monitor renames
// test.txt when a new acquisition starts) and however much it has grown; one whose bytes part from
// the stored ones is another capture, which takes over the stored lines they share. From where the
// store ends, its complete lines are cut into blocks, each with the span of its record times; an
// unfinished last line waits for the rest of it.
//
// The record times come from the caller's reading of the same capture (the analysis that finds its
// events), so each line is decoded once: every line's record is handed to Record before the bytes
// that end it reach Feed. Either the caller reads the whole capture itself (a watch), or the
// appender hands its reader only what is to be added, after the stored lines that come before it.
#pragma once

#include "analysis/CaptureRecord.h"
#include "station/BlockWriter.h"
#include "station/StationStore.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// What reads the lines being added, and hands their records back through Record.
class AppendReader
{
public:
    virtual void Read(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~AppendReader() = default;
};

class CaptureAppender
{
public:
    // A block ends after this many lines (ten minutes at a record a second) or once it holds this
    // many bytes, at a line feed.
    static constexpr std::uint64_t kBlockLines = 600;
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // What of the first line tells a capture: a line of noise may have no end.
    static constexpr std::size_t kHeadBytes = 4096;

    enum class Outcome {
        Undecided, // no complete line yet, or not yet told from the stored capture it begins like
        New,       // a capture the store did not hold
        Stored,    // one the store holds: what follows its stored lines is added
        Parted,    // began as a stored one and parted from it: a new capture with their shared lines
    };

    // `time`: how the records get their times, kept with a new capture. `reader`: null when the
    // caller reads every byte itself, in order, before it feeds them here.
    CaptureAppender(StationStore& store, const std::string& name, const TimeSettings& time, AppendReader* reader);

    // The capture's bytes in order, from its first; inside a transaction of the store's.
    void Feed(const std::uint8_t* data, std::size_t size);
    // A line's record, its line counted from the capture's first.
    void Record(const CaptureRecord& record);
    // Writes the block being filled and the capture's row, once every block before it is written;
    // inside a transaction. Blocks cut by Feed are written on a thread of their own until then.
    void Flush();
    // No more bytes come: a capture that ends within the stored one it begins like is that one
    // (an earlier copy of it) unless its bytes differ. Flushes.
    void Finish();

    Outcome Result() const { return m_outcome; }
    const StoredCapture& Capture() const { return m_capture; } // its id is 0 until it is written
    std::uint64_t AddedLines() const { return m_added; }
    std::uint64_t FirstAddedLine() const { return m_firstAdded; }
    // Bytes after the last line feed, not stored.
    std::size_t Unfinished() const { return m_tail.size(); }

private:
    enum class Stage { Head, Matching, Appending };

    void FeedHead(const std::uint8_t* data, std::size_t size);
    void FeedMatching(const std::uint8_t* data, std::size_t size);
    void Part(std::size_t span);
    void BeginAppending(std::uint64_t byte, std::uint64_t line, const std::uint8_t* data, std::size_t size);
    void NextBlock(std::uint64_t byte, std::uint64_t line);
    void Append(const std::uint8_t* data, std::size_t size);
    void Read(const std::uint8_t* data, std::size_t size);
    void WriteBlock(bool whole);
    std::vector<std::uint8_t> TakePending();

    StationStore& m_store;
    std::string m_name;
    TimeSettings m_time;
    AppendReader* m_reader;
    bool m_reading = false;
    Stage m_stage = Stage::Head;
    Outcome m_outcome = Outcome::Undecided;
    std::uint64_t m_head = 0;
    std::vector<std::uint8_t> m_pending; // not yet told apart from the candidate's blocks
    std::size_t m_pendingAt = 0;
    StoredCapture m_candidate;
    std::vector<BlockSpan> m_spans;
    std::size_t m_verified = 0; // the candidate's blocks found again
    StoredCapture m_capture;
    bool m_captureChanged = false;
    BlockSpan m_block;
    std::vector<std::uint8_t> m_blockBytes;
    std::uint64_t m_blockWritten = 0; // its bytes as last written
    // The instants of the records not yet in a block written, by line (none: no time).
    std::deque<std::pair<std::uint64_t, std::optional<double>>> m_instants;
    std::vector<std::uint8_t> m_tail;
    std::uint64_t m_added = 0;
    std::uint64_t m_firstAdded = 0;
    BlockWriter m_writer; // last: it stops before the rest goes
};
