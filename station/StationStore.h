// The station store: what a station measured, kept as the captures' own bytes in blocks cut at
// line feeds, each block with its lines and the span of its record times so that a range is found
// through an index, and one row per episode the analysis found. It is an index over the captures,
// never a second truth: it can always be rebuilt from them. One small interface, so that another
// database serves behind the same calls; SQLite on the station is the one here.
#pragma once

#include "analysis/History.h"
#include "analysis/RecordClock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// "<store>: <what went wrong>", for standard error.
class StoreError : public std::runtime_error
{
public:
    StoreError(const std::string& path, const std::string& reason, bool busy = false);
    const std::string& Path() const { return m_path; }
    const std::string& Reason() const { return m_reason; }
    // Another program was writing the store for as long as it was waited for.
    bool Busy() const { return m_busy; }

private:
    std::string m_path;
    std::string m_reason;
    bool m_busy;
};

struct StoredCapture
{
    std::int64_t id = 0;
    std::string name;  // the name it was last given
    // What numbers the records of a capture without times (start, period) and what the station's
    // clock is (utcOffsetMinutes): the settings its records' instants were taken with.
    TimeSettings time;
    std::uint64_t head = 0;   // BlockHash of its first line (at most 4096 bytes), line end included
    std::uint64_t bytes = 0;  // stored: complete lines only
    std::uint64_t lines = 0;
    std::optional<double> firstInstant;  // its first record's time, as TimeRange reads it
};

// A block: whole lines of one capture, as stored.
struct BlockSpan
{
    std::uint64_t firstLine = 1;
    std::uint64_t lineCount = 0;
    std::uint64_t firstByte = 0;
    std::uint64_t byteCount = 0;
    std::uint64_t hash = 0;  // BlockHash of its bytes
    // The earliest and the latest of its records' times (a clock set back makes them differ from
    // its first and last); none when no record in it has a time.
    std::optional<double> minInstant;
    std::optional<double> maxInstant;
};

// One episode, its fields as the events' rows give them (text empty and numbers absent where a
// field does not apply). One row per capture, event, clam (0 for the station's and the group's)
// and starting line: a later phase of the same episode replaces the earlier one.
struct StoredEvent
{
    std::int64_t capture = 0;
    std::string event;
    int clam = 0;
    std::uint64_t startLine = 0;
    std::string phase;
    std::string time;
    std::uint64_t line = 0;
    std::string start;
    std::optional<double> startInstant;
    std::string end;
    std::optional<std::uint64_t> endLine;
    std::optional<double> duration;
    std::optional<double> lowestOpening;
    std::optional<int> closed;
    std::optional<int> healthy;
    std::optional<int> needed;
    std::string animals;
};

// Which blocks a reading wants: those that meet the range (a block without times only when the
// range is open on both sides), of one capture or of all.
struct BlockQuery
{
    TimeRange range;
    std::optional<std::int64_t> capture;
};

class StationStore
{
public:
    // Schema versions this program reads and writes; a store of a later one is refused.
    static constexpr int kSchemaVersion = 1;

    virtual ~StationStore() = default;
    virtual const std::string& Path() const = 0;

    // Every change happens between Begin and Commit; what Rollback (or a program that dies) leaves
    // is the store as the last Commit left it. Begin waits a few seconds for another program that
    // is writing the store; TryBegin hardly waits, and says whether it began.
    virtual void Begin() = 0;
    virtual bool TryBegin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // In the order of their first record's time (captures without times last, by name).
    virtual std::vector<StoredCapture> Captures() = 0;
    // Its id.
    virtual std::int64_t AddCapture(const StoredCapture& capture) = 0;
    // Name, bytes, lines and first instant.
    virtual void UpdateCapture(const StoredCapture& capture) = 0;

    // The capture's blocks in line order, without their bytes.
    virtual std::vector<BlockSpan> Blocks(std::int64_t capture) = 0;
    virtual std::vector<std::uint8_t> BlockBytes(std::int64_t capture, std::uint64_t firstLine) = 0;
    // Writes a block, replacing one of the same capture and first line (one still being filled).
    virtual void PutBlock(std::int64_t capture, const BlockSpan& span, const std::uint8_t* bytes) = 0;
    // What the transaction has written so far goes on to the disk now, while more is prepared, so
    // that its commit has the less to wait for.
    virtual void WriteOut() = 0;
    // The blocks of `from` before its line `beforeLine`, copied to `to`.
    virtual void CopyBlocks(std::int64_t from, std::int64_t to, std::uint64_t beforeLine) = 0;
    // The blocks the query asks for, captures in the order of Captures(), then by line.
    using BlockVisitor = std::function<void(const StoredCapture& capture, const BlockSpan& span,
                                            const std::uint8_t* bytes, std::size_t size)>;
    virtual void ReadBlocks(const BlockQuery& query, const BlockVisitor& visit) = 0;

    // The capture's episodes, all of them anew.
    virtual void ReplaceEvents(std::int64_t capture, const std::vector<StoredEvent>& events) = 0;
    // One episode, added or brought to its later phase.
    virtual void UpsertEvent(const StoredEvent& event) = 0;
};

// A SQLite database at path, made with the current schema when it does not exist yet (and
// `create` is set). Throws StoreError for a file that is not a database, a store of a later
// schema, one that cannot be opened.
std::unique_ptr<StationStore> OpenStationStore(const std::string& path, bool create);

// Begin on construction; Rollback on destruction unless committed.
class StoreTransaction
{
public:
    explicit StoreTransaction(StationStore& store) : m_store(store) { m_store.Begin(); }
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;
    void Commit();

private:
    StationStore& m_store;
    bool m_open = true;
};

// A 64-bit fingerprint of a block's bytes (or a capture's first line), eight bytes a step: fast
// enough to hash every byte that is stored or found again.
std::uint64_t BlockHash(const std::uint8_t* data, std::size_t size);
