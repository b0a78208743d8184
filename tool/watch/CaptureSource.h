// CaptureSource: what the watch follows, a capture by its name (Follower) or one that comes on
// standard input (StreamFollower), and the listener that gets its bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class FollowerListener {
public:
    // Bytes in the order they were stored. `live`: false for what the capture already held when the
    // follower first looked at it.
    virtual void OnBytes(const char* data, std::size_t size, bool live) = 0;
    // What follows belongs to a new acquisition (the file was emptied, rewritten or replaced).
    virtual void OnNewAcquisition() = 0;
    // A change of the capture's state, for standard error (without a trailing line end).
    virtual void OnNotice(const std::string& message) = 0;

protected:
    ~FollowerListener() = default;
};

class CaptureSource {
public:
    // A capture followed by its name never ends; standard input ends, read whole or by an error.
    enum class End { None, Whole, Failed };

    static constexpr std::size_t kChunk = 64 * 1024;
    // At most this much is handed over in one Poll, so that a long backlog leaves room for the clock.
    static constexpr std::size_t kMaxPerPoll = 16 * kChunk;

    virtual ~CaptureSource() = default;
    // Looks once and hands over whatever is new. True when more is waiting already.
    virtual bool Poll() = 0;
    // Until something new may be there to look at (or a stop is requested), at most until the
    // deadline.
    virtual void Wait(std::chrono::steady_clock::time_point deadline) = 0;
    // From any thread: ends the wait under way, or else the next one.
    virtual void Wake() = 0;
    // True once what the capture held at the start has been handed over.
    virtual bool CaughtUp() const = 0;
    virtual End Ended() const = 0;
};
