#include "station/CaptureAppender.h"

#include <algorithm>
#include <cstring>

CaptureAppender::CaptureAppender(StationStore& store, const std::string& name, const TimeSettings& time)
    : m_store(store), m_name(name), m_time(time)
{
}

void CaptureAppender::Feed(const std::uint8_t* data, std::size_t size)
{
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
}

// Until the first line feed; that line (or its first kHeadBytes) finds the stored capture this may
// be, the longest of them.
void CaptureAppender::FeedHead(const std::uint8_t* data, std::size_t size)
{
    m_pending.insert(m_pending.end(), data, data + size);
    const auto lf = std::find(m_pending.begin(), m_pending.end(), '\n');
    if (lf == m_pending.end() && m_pending.size() < kHeadBytes)
        return;
    m_head = Fnv1a(m_pending.data(), std::min(static_cast<std::size_t>(lf - m_pending.begin()) + 1, kHeadBytes));
    std::vector<std::uint8_t> pending;
    pending.swap(m_pending);
    for (const StoredCapture& stored : m_store.Captures())
        if (stored.head == m_head && stored.bytes > m_candidate.bytes)
            m_candidate = stored;
    if (m_candidate.id != 0) {
        m_spans = m_store.Blocks(m_candidate.id);
        m_stage = Stage::Matching;
        FeedMatching(pending.data(), pending.size());
        return;
    }
    m_outcome = Outcome::New;
    m_capture.name = m_name;
    m_capture.time = m_time;
    m_capture.head = m_head;
    StartAppending(0, 1);
    Append(pending.data(), pending.size());
}

// Block by block against the candidate's: all of them found again, it is that capture.
void CaptureAppender::FeedMatching(const std::uint8_t* data, std::size_t size)
{
    m_pending.insert(m_pending.end(), data, data + size);
    while (m_verified < m_spans.size()) {
        const BlockSpan& span = m_spans[m_verified];
        if (m_pending.size() - m_pendingAt < span.byteCount)
            break;
        if (Fnv1a(m_pending.data() + m_pendingAt, static_cast<std::size_t>(span.byteCount)) != span.hash) {
            Part(m_verified);
            return;
        }
        m_pendingAt += static_cast<std::size_t>(span.byteCount);
        ++m_verified;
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
    StartAppending(m_capture.bytes, m_capture.lines + 1);
    std::vector<std::uint8_t> pending;
    pending.swap(m_pending);
    Append(pending.data() + m_pendingAt, pending.size() - m_pendingAt);
    m_pendingAt = 0;
}

// The bytes differ from the candidate's in its block `span`: a new capture, with the candidate's
// blocks before it.
void CaptureAppender::Part(std::size_t span)
{
    m_outcome = Outcome::Parted;
    m_capture = StoredCapture();
    m_capture.name = m_name;
    m_capture.time = span > 0 ? m_candidate.time : m_time;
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
    StartAppending(byte, line);
    std::vector<std::uint8_t> pending;
    pending.swap(m_pending);
    Append(pending.data() + m_pendingAt, pending.size() - m_pendingAt);
    m_pendingAt = 0;
}

void CaptureAppender::StartAppending(std::uint64_t byte, std::uint64_t line)
{
    m_stage = Stage::Appending;
    m_block = BlockSpan();
    m_block.firstByte = byte;
    m_block.firstLine = line;
    m_block.hash = kFnvBasis;
    // The reader numbers its lines from 1: a start time moves on to this line's.
    TimeSettings time = m_capture.time;
    if (time.start)
        time.start = time.start->Plus(static_cast<double>(line - 1) * time.period.value_or(RecordClock::kDefaultPeriod));
    m_reader = std::make_unique<CaptureReader>(time, static_cast<RecordSink&>(*this));
}

void CaptureAppender::Append(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + size;
    while (at < end) {
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (!lf) {
            m_tail.insert(m_tail.end(), at, end);
            return;
        }
        ++lf;
        m_blockBytes.insert(m_blockBytes.end(), m_tail.begin(), m_tail.end());
        m_blockBytes.insert(m_blockBytes.end(), at, lf);
        m_tail.clear();
        ++m_block.lineCount;
        at = lf;
        if (m_block.lineCount >= kBlockLines || m_blockBytes.size() >= kBlockBytes) {
            WriteBlock();
            StartAppending(m_block.firstByte + m_block.byteCount, m_block.firstLine + m_block.lineCount);
            m_blockBytes.clear();
            m_blockRead = 0;
        }
    }
}

void CaptureAppender::OnRecord(const CaptureRecord& record)
{
    if (!record.time)
        return;
    const double instant = record.time->WithDefaultOffset(m_capture.time.utcOffsetMinutes).Instant();
    m_block.minInstant = std::min(instant, m_block.minInstant.value_or(instant));
    m_block.maxInstant = std::max(instant, m_block.maxInstant.value_or(instant));
    if (!m_capture.firstInstant) {
        m_capture.firstInstant = instant;
        m_captureChanged = true;
    }
}

// The block as far as it is filled, with what is new of it read for its times.
void CaptureAppender::WriteBlock()
{
    const std::size_t fresh = m_blockBytes.size() - m_blockRead;
    m_reader->Feed(m_blockBytes.data() + m_blockRead, fresh);
    m_block.hash = Fnv1a(m_blockBytes.data() + m_blockRead, fresh, m_block.hash);
    m_blockRead = m_blockBytes.size();
    const std::uint64_t newLines = m_block.firstLine + m_block.lineCount - 1 - m_capture.lines;
    m_block.byteCount = m_blockBytes.size();
    if (m_capture.id == 0)
        m_capture.id = m_store.AddCapture(m_capture);
    m_store.PutBlock(m_capture.id, m_block, m_blockBytes.data());
    if (newLines > 0 && m_firstAdded == 0)
        m_firstAdded = m_capture.lines + 1;
    m_added += newLines;
    m_capture.bytes = m_block.firstByte + m_block.byteCount;
    m_capture.lines = m_block.firstLine + m_block.lineCount - 1;
    m_store.UpdateCapture(m_capture);
    m_captureChanged = false;
}

void CaptureAppender::Flush()
{
    if (m_stage == Stage::Appending && m_blockBytes.size() > m_blockRead)
        WriteBlock();
    else if (m_captureChanged && m_capture.id != 0)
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
