/*
 * Reads captures on several threads and still writes the text in the order of the input. The
 * caller's thread cuts the bytes into pieces that end at a line feed, workers turn pieces into
 * text, and one writer thread puts them out and adds up their counts. Each piece stands in
 * m_waiting until a worker takes it and in m_order until it is written. One mutex and one
 * condition variable serve all threads, and the first error stops them. BeginCapture and Feed are
 * followed by Finish, which joins the threads and returns the totals.
 */
#include "tool/commands/PieceReading.h"

#include "data/LineCutter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;

std::uint64_t LineFeeds(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t count = 0;
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    // memchr gives null when no line feed is left; the test against end covers a buffer that is
    // empty or ends in one.
    while (p != end && (p = static_cast<const std::uint8_t*>(std::memchr(p, kLineFeed, static_cast<std::size_t>(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}
} // namespace

char* TextBuffer::Reserve(std::size_t size)
{
    // At least doubles when it grows: with 100 bytes held, 90 used and 50 wanted, it becomes 200.
    // Growing moves the text, so earlier pointers from Reserve are then no longer valid.
    if (m_text.size() - m_used < size)
        m_text.resize(std::max(m_used + size, 2 * m_text.size()));
    return m_text.data() + m_used;
}

std::vector<char> TextBuffer::Take()
{
    // Cut to the used length first, as the vector's size is otherwise the room reserved. The move
    // leaves the buffer empty for the next piece.
    m_text.resize(m_used);
    m_used = 0;
    return std::move(m_text);
}

// The feeding thread fills the first group of fields, a worker the second. done is set under the
// lock, and only then does the writer thread look at the results.
struct PieceReading::Piece
{
    std::uint32_t capture = 0;
    std::uint64_t firstLine = 1;
    std::vector<std::uint8_t> bytes;
    std::uint64_t skippedBytes = 0;  // of overlong lines, not in `bytes`
    std::uint64_t unfinishedSkipped = 0; // of those, the ones of a line no line feed ended
    bool lastOfCapture = false;

    // Once read.
    bool done = false;
    std::vector<char> text;
    ReaderCounts counts;
    bool timed = false;
    std::uint64_t untimedLines = 0;
    LinePosition firstUntimed;
    std::size_t unfinished = 0;
};

PieceReading::PieceReading(const TimeSettings& time, unsigned threads, OutputFile& output, RecordWriterMaker makeWriter)
    : m_time(time), m_output(output), m_makeWriter(std::move(makeWriter)), m_most(2 * std::max(threads, 1u))
{
    // A constructor that throws gets no destructor call, and destroying a thread that is still
    // joinable ends the program, so those already started are joined here.
    try {
        for (unsigned k = 0; k < std::max(threads, 1u); ++k)
            m_workers.emplace_back([this] { Work(); });
        m_writer = std::thread([this] { WriteInOrder(); });
    } catch (...) {
        Stop();
        throw;
    }
}

PieceReading::~PieceReading()
{
    Stop();
}

void PieceReading::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
        // An error is set even without a failure, so that the writer leaves without waiting for
        // pieces that no worker will take. After Finish the threads are joined already and this
        // does nothing more.
        if (!m_error)
            m_error = std::make_exception_ptr(std::runtime_error("reading stopped"));
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        if (worker.joinable())
            worker.join();
    if (m_writer.joinable())
        m_writer.join();
}

void PieceReading::Fail(std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The first error is kept; later ones are often its consequences. Clearing m_waiting lets
        // the workers find nothing to do and return.
        if (!m_error)
            m_error = error;
        m_waiting.clear();
    }
    m_changed.notify_all();
}

void PieceReading::BeginCapture(std::uint32_t capture, std::uint64_t firstLine)
{
    // Closes the previous capture even when no bytes are left, so that its last piece is marked
    // and no piece holds lines of two captures.
    if (m_began)
        Send(true);
    m_began = true;
    m_capture = capture;
    m_nextLine = firstLine;
}

void PieceReading::Feed(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint8_t* const end = data + size;
    if (m_skipped > 0) {
        // An overlong line: only its first bytes are kept, enough for it to be dropped as such.
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data, kLineFeed, size));
        const std::uint8_t* const kept = lf == nullptr ? end : lf;
        m_skipped += static_cast<std::uint64_t>(kept - data);
        m_skippedBytes += static_cast<std::uint64_t>(kept - data);
        if (lf == nullptr)
            return;
        // The line feed itself is kept, so the shortened line still ends and counts as one line,
        // and the numbers of later lines stay right.
        m_skipped = 0;
        data = lf;
    }
    m_bytes.insert(m_bytes.end(), data, end);
    while (m_bytes.size() >= kPieceBytes) {
        // Searched from the back, so the piece takes as many whole lines as there are; what
        // follows the last line feed begins the next piece.
        const auto last = std::find(m_bytes.rbegin(), m_bytes.rend(), kLineFeed);
        if (last == m_bytes.rend()) {
            // No line feed in a full buffer: the line is cut to kCapacity bytes and the rest
            // merely counted. m_skipped above 0 tells the next Feed that it is still inside this
            // line.
            m_skipped = m_bytes.size() - LineCutter::kCapacity;
            m_skippedBytes += m_skipped;
            m_bytes.resize(LineCutter::kCapacity);
            return;
        }
        std::vector<std::uint8_t> rest(last.base(), m_bytes.end());
        m_bytes.erase(last.base(), m_bytes.end());
        Send(false);
        m_bytes = std::move(rest);
    }
}

void PieceReading::Send(bool lastOfCapture)
{
    if (m_bytes.empty() && !lastOfCapture)
        return;
    auto piece = std::make_shared<Piece>();
    piece->capture = m_capture;
    piece->firstLine = m_nextLine;
    piece->lastOfCapture = lastOfCapture;
    piece->skippedBytes = m_skippedBytes;
    piece->unfinishedSkipped = m_skipped;
    m_nextLine += LineFeeds(m_bytes);
    piece->bytes = std::move(m_bytes);
    m_bytes = {};
    m_skippedBytes = 0;
    m_skipped = 0;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // Holds the caller back while 2 pieces per thread are in hand, 8 for 4 threads, which
        // bounds the memory when reading is faster than writing. An error ends the wait too and is
        // thrown to the caller.
        m_changed.wait(guard, [this] { return m_order.size() < m_most || m_error; });
        if (m_error)
            std::rethrow_exception(m_error);
        m_waiting.push_back(piece);
        m_order.push_back(piece);
    }
    m_changed.notify_all();
}

void PieceReading::Work()
{
    TextBuffer text;
    std::function<void(const CaptureRecord&)> write;
    struct Sink : RecordSink
    {
        std::function<void(const CaptureRecord&)>& write;
        explicit Sink(std::function<void(const CaptureRecord&)>& to) : write(to) {}
        void OnRecord(const CaptureRecord& record) override { write(record); }
    } sink(write);
    try {
        // Made once per thread and tied to that thread's own buffer, so workers share no text.
        write = m_makeWriter(text);
        for (;;) {
            std::shared_ptr<Piece> piece;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_changed.wait(guard, [this] { return !m_waiting.empty() || m_ending || m_error; });
                // Waiting pieces are still taken after m_ending is set, so Finish loses none.
                if (m_waiting.empty())
                    return;
                piece = m_waiting.front();
                m_waiting.pop_front();
            }
            CaptureReader reader(m_time, sink);
            reader.BeginCapture(piece->capture, piece->firstLine);
            reader.Feed(piece->bytes.data(), piece->bytes.size());
            piece->bytes = {};
            piece->text = text.Take();
            piece->counts = reader.Counts();
            piece->timed = reader.Clock().Timed();
            piece->untimedLines = reader.Clock().UntimedLines();
            piece->firstUntimed = reader.Clock().FirstUntimed();
            // The reader sees just the kept part of an overlong last line; the skipped bytes bring
            // the length back to the full one.
            piece->unfinished = reader.Unfinished() + piece->unfinishedSkipped;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                piece->done = true;
            }
            m_changed.notify_all();
        }
    } catch (...) {
        Fail(std::current_exception());
    }
}

void PieceReading::WriteInOrder()
{
    try {
        for (;;) {
            std::shared_ptr<Piece> piece;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                // Waits for the front piece alone: a later one that is done sooner has to wait its
                // turn.
                m_changed.wait(guard, [this] {
                    return m_error || (!m_order.empty() && m_order.front()->done) || (m_ending && m_order.empty());
                });
                if (m_error || m_order.empty())
                    return;
                // Left in m_order until it is written, so that it still counts against m_most. The
                // lock is not held while writing.
                piece = m_order.front();
            }
            m_output.Write(piece->text.data(), piece->text.size());
            Add(*piece);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_order.pop_front();
            }
            m_changed.notify_all();
        }
    } catch (...) {
        Fail(std::current_exception());
    }
}

// Called in input order by the writer thread alone, so the totals need no lock, and the first
// untimed line found is the earliest one.
void PieceReading::Add(const Piece& piece)
{
    ReaderCounts& counts = m_lost.counts;
    counts += piece.counts;
    counts.bytes += piece.skippedBytes;
    // A capture that ended in an unfinished line counts as such once the next one begins.
    if (m_unfinishedBefore > 0)
        ++counts.unfinishedLines;
    m_unfinishedBefore = piece.lastOfCapture ? piece.unfinished : 0;
    m_timed |= piece.timed;
    m_untimedLines += piece.untimedLines;
    if (m_lost.firstUntimed.line == 0)
        m_lost.firstUntimed = piece.firstUntimed;
}

LostLines PieceReading::Finish()
{
    if (m_began || !m_bytes.empty())
        Send(true);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    // Workers first, then the writer, which leaves once m_order is empty. After the joins the
    // totals and m_error can be read without the lock.
    for (std::thread& worker : m_workers)
        worker.join();
    m_writer.join();
    if (m_error)
        std::rethrow_exception(m_error);
    // Untimed lines count as lost only where some piece did have times; captures with no times at
    // all report 0.
    m_lost.untimed = m_timed ? m_untimedLines : 0;
    m_lost.unfinished = m_unfinishedBefore;
    return m_lost;
}
