// Blocks written to the store on a thread of their own, so that hashing them and SQLite's work on
// them overlap with the reading and cutting of the lines that follow. While a block is being
// written the caller's thread leaves the store alone: it waits (Wait) before any other call.
#pragma once

#include "station/StationStore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class BlockWriter
{
public:
    explicit BlockWriter(StationStore& store) : m_store(store) {}
    // Waits for the block being written; those still queued are dropped.
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // An empty buffer for the next block's bytes, with the room of one written before.
    std::vector<std::uint8_t> Spare();
    // The block, its hash taken from the bytes. Throws the error of a block before it.
    void Put(std::int64_t capture, const BlockSpan& span, std::vector<std::uint8_t> bytes);
    // Every block put is written; throws the first error.
    void Wait();
    // Drops what is queued and waits for the block being written, errors and all: the caller is
    // giving up on its transaction.
    void Abandon();

private:
    struct Job
    {
        std::int64_t capture;
        BlockSpan span;
        std::vector<std::uint8_t> bytes;
    };
    // Blocks queued at most: ten megabytes or so ahead of the store, room for what is cut while it
    // waits for the disk.
    static constexpr std::size_t kQueued = 128;
    // Bytes written between the store's WriteOut.
    static constexpr std::size_t kWriteOutBytes = 16 << 20;

    void Run();

    StationStore& m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    std::vector<std::vector<std::uint8_t>> m_spare;
    std::size_t m_notWrittenOut = 0; // the writer thread's own
    bool m_writing = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};
