// One capture's bytes into the station store. Its first line and then its blocks, one by one, find
// the capture the store holds already, under whatever name it comes now (the monitor renames
// test.txt when a new acquisition starts) and however much it has grown; one whose bytes part from
// the stored ones is another capture, which takes over the stored lines they share. From where the
// store ends, its complete lines are cut into blocks, each with the span of its record times; an
// unfinished last line waits for the rest of it.
#pragma once

#include "analysis/CaptureReader.h"
#include "station/StationStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CaptureAppender : private RecordSink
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

    // `time`: how the records of a new capture get their times; a stored one keeps its own.
    CaptureAppender(StationStore& store, const std::string& name, const TimeSettings& time);

    // The capture's bytes in order, from its first; inside a transaction of the store's.
    void Feed(const std::uint8_t* data, std::size_t size);
    // Writes the block being filled and the capture's row; inside a transaction.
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

    void OnRecord(const CaptureRecord& record) override;
    void FeedHead(const std::uint8_t* data, std::size_t size);
    void FeedMatching(const std::uint8_t* data, std::size_t size);
    void Part(std::size_t span);
    void StartAppending(std::uint64_t byte, std::uint64_t line);
    void Append(const std::uint8_t* data, std::size_t size);
    void WriteBlock();

    StationStore& m_store;
    std::string m_name;
    TimeSettings m_time;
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
    std::size_t m_blockRead = 0; // of m_blockBytes, through m_reader
    std::vector<std::uint8_t> m_tail;
    std::unique_ptr<CaptureReader> m_reader;
    std::uint64_t m_added = 0;
    std::uint64_t m_firstAdded = 0;
};
