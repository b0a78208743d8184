/*
 * Hands blocks through a bounded queue to one thread, which hashes and stores them in the order
 * they were put. One mutex guards the queue, the flags, the error and the spare buffers, and one
 * condition variable announces every kind of change, hence notify_all. A failure stops the writing
 * and is thrown at each later Put or Wait until Abandon clears it.
 */
#include "station/BlockWriter.h"

#include <utility>

BlockWriter::~BlockWriter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_stopping = true;
    m_changed.notify_all();
    // The thread needs the mutex to see the stop, so joining with it held would deadlock.
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<std::uint8_t> BlockWriter::Spare()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spare.empty())
        return {};
    std::vector<std::uint8_t> bytes = std::move(m_spare.back());
    m_spare.pop_back();
    bytes.clear();
    return bytes;
}

void BlockWriter::Put(std::int64_t capture, const BlockSpan& span, std::vector<std::uint8_t> bytes)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The thread starts with the first block, so a writer that is never used costs none.
    if (!m_thread.joinable())
        m_thread = std::thread(&BlockWriter::Run, this);
    // A full queue holds the caller back; an error also ends the wait, since no room may come
    // after it.
    m_changed.wait(lock, [this] { return m_error || m_queue.size() < kQueued; });
    if (m_error)
        std::rethrow_exception(m_error);
    m_queue.push_back({capture, span, std::move(bytes)});
    m_changed.notify_all();
}

void BlockWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || (m_queue.empty() && !m_writing); });
    if (m_error)
        std::rethrow_exception(m_error);
}

void BlockWriter::Abandon()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.clear();
    // The error is cleared after the block in hand ends, because that block may still set one.
    m_changed.wait(lock, [this] { return !m_writing; });
    m_error = nullptr;
}

void BlockWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || (!m_queue.empty() && !m_error); });
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        // Hashing and storing run unlocked, so Put can queue more meanwhile; m_writing tells
        // waiters that a block is still in hand.
        lock.unlock();
        std::exception_ptr error;
        try {
            job.span.hash = BlockHash(job.bytes.data(), job.bytes.size());
            m_store.PutBlock(job.capture, job.span, job.bytes.data());
            m_notWrittenOut += job.bytes.size();
            if (m_notWrittenOut >= kWriteOutBytes) {
                m_store.WriteOut();
                m_notWrittenOut = 0;
            }
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_writing = false;
        if (error) {
            m_error = error;
            m_queue.clear();
        }
        m_spare.push_back(std::move(job.bytes));
        m_changed.notify_all();
    }
}
