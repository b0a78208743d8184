/*
 * Moves standard input through a bounded queue: a reader thread blocks in ReadStandardInput and
 * appends chunks, and Poll takes them on the watch's thread and passes them to the listener. What
 * both threads use sits in Shared; `room` tells the reader that the queue has space, and `arrived`
 * ends the watch's Wait. The end is handed over only after the last chunk.
 */
#include "tool/watch/StreamFollower.h"

#include "tool/platform/CaptureFile.h"

namespace {

// Read ahead of the watch: a fast writer waits rather than fill the memory.
constexpr std::size_t kQueued = 16;

}  // namespace

// The thread holds its own copy of m_shared, which keeps the lock and the queue alive if the
// destructor detaches it.
StreamFollower::StreamFollower(std::string name, FollowerListener& listener)
    : m_name(std::move(name)), m_listener(listener), m_reader(Read, m_shared)
{
}

StreamFollower::~StreamFollower()
{
    std::unique_lock<std::mutex> hold(m_shared->lock);
    // When `reading` is false the thread has finished or will look at `quit` before it reads
    // again, so joining it needs no further input.
    if (m_shared->reading) {
        // Input may never come: the thread is left to end with the program, keeping what it shares.
        hold.unlock();
        m_reader.detach();
        return;
    }
    m_shared->quit = true;
    hold.unlock();
    m_shared->room.notify_one();
    m_reader.join();
}

void StreamFollower::Read(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->room.wait(hold, [&shared] { return shared->quit || shared->chunks.size() < kQueued; });
            if (shared->quit)
                return;
            shared->reading = true;
        }
        std::vector<char> chunk(kChunk);
        std::string error;
        const long long got = ReadStandardInput(chunk.data(), chunk.size(), error);
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->reading = false;
        // Woken before the chunk is queued but with the lock held: a Poll that follows waits for
        // the lock and then finds the chunk.
        shared->arrived.Wake();
        if (got <= 0) {
            shared->ended = true;
            shared->error = error;
            return;
        }
        chunk.resize(static_cast<std::size_t>(got));
        shared->chunks.push_back(std::move(chunk));
    }
}

void StreamFollower::Wait(std::chrono::steady_clock::time_point deadline)
{
    // Once the end has been handed over, nothing more will come to wake a wait.
    if (m_end == End::None)
        m_shared->arrived.Wait(deadline);
}

bool StreamFollower::Poll()
{
    if (!m_polled)
        m_listener.OnNotice(m_name + ": following standard input to its end");
    m_polled = true;
    std::vector<std::vector<char>> taken;
    bool more = false;
    bool ended = false;
    std::string error;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        // The total is checked before each chunk, so one Poll may exceed kMaxPerPoll by part of
        // its last chunk.
        for (std::size_t total = 0; !m_shared->chunks.empty() && total < kMaxPerPoll; m_shared->chunks.pop_front()) {
            total += m_shared->chunks.front().size();
            taken.push_back(std::move(m_shared->chunks.front()));
        }
        more = !m_shared->chunks.empty();
        // The end counts only once the queue is empty, so no bytes follow it.
        ended = m_shared->ended && !more;
        error = m_shared->error;
    }
    m_shared->room.notify_one();
    for (const std::vector<char>& chunk : taken)
        m_listener.OnBytes(chunk.data(), chunk.size(), true);
    if (ended && m_end == End::None) {
        m_end = error.empty() ? End::Whole : End::Failed;
        m_listener.OnNotice(m_name + (error.empty() ? ": standard input ended" : ": cannot be read (" + error + ")"));
    }
    return more;
}
