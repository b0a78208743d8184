// A history read on several cores: its captures cut into pieces at line feeds, each piece read by
// a reader of its own on a worker thread into text, and the texts written in the history's order.
// A piece begins after a line feed, where the line cut starts afresh, and its line numbers are
// known before it is read (every line feed ends one line), so each record is the one a single
// reader gives: its line, its time from the leading field or from the start, its values. What
// the lost-lines note tells is summed over the pieces. Not for what carries state from line to
// line beyond that: the behaviour, or a time range (a line without a time goes with the one
// before it).
#pragma once

#include "analysis/CaptureReader.h"
#include "analysis/History.h"
#include "tool/commands/CaptureRun.h"
#include "tool/platform/Files.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Text written into memory as into an OutputFile.
class TextBuffer
{
public:
    char* Reserve(std::size_t size);
    void Advance(std::size_t size) { m_used += size; }
    // The text so far; the buffer is empty afterwards.
    std::vector<char> Take();

private:
    std::vector<char> m_text;
    std::size_t m_used = 0;
};

// Makes, for one worker, what turns its records into text in the given buffer.
using RecordWriterMaker = std::function<std::function<void(const CaptureRecord&)>(TextBuffer& text)>;

class PieceReading : public HistoryTarget
{
public:
    // A piece is about this many bytes (more when a capture's line runs past it).
    static constexpr std::size_t kPieceBytes = 1 << 20;

    // time: without a range. At most 2 * threads pieces are held at a time.
    PieceReading(const TimeSettings& time, unsigned threads, OutputFile& output, RecordWriterMaker makeWriter);
    ~PieceReading();
    PieceReading(const PieceReading&) = delete;
    PieceReading& operator=(const PieceReading&) = delete;

    void BeginCapture(std::uint32_t capture, std::uint64_t firstLine) override;
    void Feed(const std::uint8_t* data, std::size_t size) override;
    // After the whole history: every piece read and written. Rethrows what failed in a worker or
    // in writing.
    LostLines Finish();

private:
    struct Piece;

    void Send(bool lastOfCapture);
    void Work();
    void WriteInOrder();
    void Fail(std::exception_ptr error);
    void Stop();
    void Add(const Piece& piece);

    TimeSettings m_time;
    OutputFile& m_output;
    RecordWriterMaker m_makeWriter;
    std::size_t m_most;

    // The piece being gathered.
    std::uint32_t m_capture = 0;
    std::uint64_t m_nextLine = 1;
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_skipped = 0;      // of the overlong line under way, past the bytes kept
    std::uint64_t m_skippedBytes = 0; // of every overlong line of the piece
    bool m_began = false;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Piece>> m_waiting; // not taken by a worker yet
    std::deque<std::shared_ptr<Piece>> m_order;   // every piece not written yet, in order
    bool m_ending = false;
    std::exception_ptr m_error;
    std::vector<std::thread> m_workers;
    std::thread m_writer;

    // Written to by the writer only, read after it has ended.
    LostLines m_lost;
    bool m_timed = false;
    std::uint64_t m_untimedLines = 0;
    std::size_t m_unfinishedBefore = 0; // of the capture that ended last
};
