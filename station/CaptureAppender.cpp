#include "station/CaptureAppender.h"

#include <algorithm>
#include <cstring>
#include <utility>

CaptureAppender::CaptureAppender(StationStore& store, const std::string& name, const TimeSettings& time,
                                 AppendReader* reader)
    : m_store(store), m_name(name), m_time(time), m_reader(reader), m_writer(store)
{
}

void CaptureAppender::Feed(const std::uint8_t* data, std::size_t size)
{
    try {
        switch (m_stage) {
        case Stage::Head:
            FeedHead(data, size);
            break;
        case Stage::Matching:
            FeedMatching(data, size);
            break;
        case Stage::Appending:
            Append(data, size);
            break;
        }
    } catch (...) {
        // The caller rolls back: nothing of the store's may still be going on.
        m_writer.Abandon();
        throw;
    }
}

void CaptureAppender::Record(const CaptureRecord& record)
{
    // Lines of blocks found in the store again are not needed.
    const std::uint64_t first = m_stage == Stage::Appending ? m_block.firstLine
                                : m_verified < m_spans.size() ? m_spans[m_verified].firstLine
                                                               : 1;
    if (record.line < first)
        return;
    std::optional<double> instant;
    if (record.time)
        instant = record.time->WithDefaultOffset(m_time.utcOffsetMinutes).Instant();
    m_instants.emplace_back(record.line, instant);
}

std::vector<std::uint8_t> CaptureAppender::TakePending()
{
    std::vector<std::uint8_t> pending(m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingAt), m_pending.end());
    m_pending.clear();
    m_pendingAt = 0;
    return pending;
}

// Until the first line feed; that line (or its first kHeadBytes) finds the stored capture this may
// be, the longest of them.
void CaptureAppender::FeedHead(const std::uint8_t* data, std::size_t size)
{
    m_pending.insert(m_pending.end(), data, data + size);
    const auto lf = std::find(m_pending.begin(), m_pending.end(), '\n');
    if (lf == m_pending.end() && m_pending.size() < kHeadBytes)
        return;
    m_head = BlockHash(m_pending.data(), std::min(static_cast<std::size_t>(lf - m_pending.begin()) + 1, kHeadBytes));
    for (const StoredCapture& stored : m_store.Captures())
        if (stored.head == m_head && stored.bytes > m_candidate.bytes)
            m_candidate = stored;
    if (m_candidate.id != 0) {
        m_spans = m_store.Blocks(m_candidate.id);
        m_stage = Stage::Matching;
        const std::vector<std::uint8_t> pending = TakePending();
        FeedMatching(pending.data(), pending.size());
        return;
    }
    m_outcome = Outcome::New;
    m_capture.name = m_name;
    m_capture.time = m_time;
    m_capture.head = m_head;
    const std::vector<std::uint8_t> pending = TakePending();
    BeginAppending(0, 1, pending.data(), pending.size());
}

// Block by block against the candidate's: all of them found again, it is that capture.
void CaptureAppender::FeedMatching(const std::uint8_t* data, std::size_t size)
{
    m_pending.insert(m_pending.end(), data, data + size);
    while (m_verified < m_spans.size()) {
        const BlockSpan& span = m_spans[m_verified];
        if (m_pending.size() - m_pendingAt < span.byteCount)
            break;
        if (BlockHash(m_pending.data() + m_pendingAt, static_cast<std::size_t>(span.byteCount)) != span.hash) {
            Part(m_verified);
            return;
        }
        m_pendingAt += static_cast<std::size_t>(span.byteCount);
        ++m_verified;
        while (!m_instants.empty() && m_instants.front().first < span.firstLine + span.lineCount)
            m_instants.pop_front();
    }
    if (m_verified < m_spans.size()) {
        if (m_pendingAt > m_pending.size() / 2) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingAt));
            m_pendingAt = 0;
        }
        return;
    }
    m_outcome = Outcome::Stored;
    m_capture = m_candidate;
    m_captureChanged = m_capture.name != m_name;
    m_capture.name = m_name;
    const std::vector<std::uint8_t> pending = TakePending();
    BeginAppending(m_capture.bytes, m_capture.lines + 1, pending.data(), pending.size());
}

// The bytes differ from the candidate's in its block `span`: a new capture, with the candidate's
// blocks before it.
void CaptureAppender::Part(std::size_t span)
{
    m_outcome = Outcome::Parted;
    m_capture = StoredCapture();
    m_capture.name = m_name;
    m_capture.time = m_time;
    m_capture.head = m_head;
    std::uint64_t byte = 0;
    std::uint64_t line = 1;
    if (span > 0) {
        const BlockSpan& last = m_spans[span - 1];
        byte = last.firstByte + last.byteCount;
        line = last.firstLine + last.lineCount;
        m_capture.bytes = byte;
        m_capture.lines = line - 1;
        m_capture.firstInstant = m_candidate.firstInstant;
        m_capture.id = m_store.AddCapture(m_capture);
        m_store.CopyBlocks(m_candidate.id, m_capture.id, line);
    }
    const std::vector<std::uint8_t> pending = TakePending();
    BeginAppending(byte, line, pending.data(), pending.size());
}

// From byte `byte`, line `line` on, with `data` the bytes from there.
void CaptureAppender::BeginAppending(std::uint64_t byte, std::uint64_t line, const std::uint8_t* data, std::size_t size)
{
    m_stage = Stage::Appending;
    NextBlock(byte, line);
    Append(data, size);
}

// A reader of the appender's own starts once a line is to be added, with the stored lines before it:
// a capture that adds nothing is not read at all.
void CaptureAppender::Read(const std::uint8_t* data, std::size_t size)
{
    if (!m_reading) {
        if (size == 0 || !std::memchr(data, '\n', size))
            return;
        m_reading = true;
        if (m_block.firstLine > 1)
            m_store.ReadBlocks({TimeRange(), m_capture.id},
                               [this](const StoredCapture&, const BlockSpan&, const std::uint8_t* bytes, std::size_t count) {
                                   m_reader->Read(bytes, count);
                               });
        m_reader->Read(m_tail.data(), m_tail.size());
    }
    m_reader->Read(data, size);
}

void CaptureAppender::NextBlock(std::uint64_t byte, std::uint64_t line)
{
    m_block = BlockSpan();
    m_block.firstByte = byte;
    m_block.firstLine = line;
    m_blockBytes.clear();
    m_blockWritten = 0;
}

void CaptureAppender::Append(const std::uint8_t* data, std::size_t size)
{
    if (m_reader)
        Read(data, size);
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + size;
    while (at < end) {
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (!lf) {
            m_tail.insert(m_tail.end(), at, end);
            return;
        }
        ++lf;
        if (!m_tail.empty()) {
            m_blockBytes.insert(m_blockBytes.end(), m_tail.begin(), m_tail.end());
            m_tail.clear();
        }
        m_blockBytes.insert(m_blockBytes.end(), at, lf);
        ++m_block.lineCount;
        at = lf;
        if (m_block.lineCount >= kBlockLines || m_blockBytes.size() >= kBlockBytes) {
            WriteBlock(true);
            NextBlock(m_block.firstByte + m_block.byteCount, m_block.firstLine + m_block.lineCount);
        }
    }
}

// The block as far as it is filled, with the times of its records; `whole`: it is complete, and
// its bytes go to the writer rather than a copy of them. The capture's row is written by Flush.
void CaptureAppender::WriteBlock(bool whole)
{
    const std::uint64_t end = m_block.firstLine + m_block.lineCount;
    while (!m_instants.empty() && m_instants.front().first < end) {
        if (const std::optional<double> instant = m_instants.front().second) {
            m_block.minInstant = std::min(*instant, m_block.minInstant.value_or(*instant));
            m_block.maxInstant = std::max(*instant, m_block.maxInstant.value_or(*instant));
            if (!m_capture.firstInstant)
                m_capture.firstInstant = instant;
        }
        m_instants.pop_front();
    }
    m_block.byteCount = m_blockBytes.size();
    // Before its first block nothing of the capture is being written.
    if (m_capture.id == 0)
        m_capture.id = m_store.AddCapture(m_capture);
    std::vector<std::uint8_t> bytes = m_writer.Spare();
    if (whole)
        bytes.swap(m_blockBytes);
    else
        bytes.assign(m_blockBytes.begin(), m_blockBytes.end());
    m_writer.Put(m_capture.id, m_block, std::move(bytes));
    const std::uint64_t newLines = end - 1 - m_capture.lines;
    if (newLines > 0 && m_firstAdded == 0)
        m_firstAdded = m_capture.lines + 1;
    m_added += newLines;
    m_capture.bytes = m_block.firstByte + m_block.byteCount;
    m_capture.lines = end - 1;
    m_blockWritten = m_block.byteCount;
    m_captureChanged = true;
}

void CaptureAppender::Flush()
{
    if (m_stage == Stage::Appending && m_blockBytes.size() > m_blockWritten)
        WriteBlock(false);
    m_writer.Wait();
    if (m_captureChanged && m_capture.id != 0)
        m_store.UpdateCapture(m_capture);
    m_captureChanged = false;
}

void CaptureAppender::Finish()
{
    if (m_stage == Stage::Matching) {
        // Ended within the candidate's block m_verified: the same capture as far as it goes, or
        // another one that parts from it there.
        std::size_t complete = m_pending.size();
        while (complete > m_pendingAt && m_pending[complete - 1] != '\n')
            --complete;
        const std::vector<std::uint8_t> stored = m_store.BlockBytes(m_candidate.id, m_spans[m_verified].firstLine);
        const std::size_t length = complete - m_pendingAt;
        if (length <= stored.size() && std::equal(m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingAt),
                                                  m_pending.begin() + static_cast<std::ptrdiff_t>(complete),
                                                  stored.begin())) {
            m_outcome = Outcome::Stored;
            m_capture = m_candidate;
            m_tail.assign(m_pending.begin() + static_cast<std::ptrdiff_t>(complete), m_pending.end());
            return;
        }
        Part(m_verified);
    }
    Flush();
}
