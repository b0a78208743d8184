// Follower: reads a capture as another process writes it, the way `tail -F` follows a file: by
// name, through its absence, its emptying by a new acquisition, its replacement and read errors.
#pragma once

#include "tool/platform/CaptureFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FollowerListener {
public:
    // Bytes in the order they were stored. `live`: false for what the capture already held when the
    // follower first looked at it.
    virtual void OnBytes(const char* data, std::size_t size, bool live) = 0;
    // What follows belongs to a new acquisition (the file was emptied, rewritten or replaced).
    virtual void OnNewAcquisition() = 0;
    // A change of the file's state, for standard error (without a trailing line end).
    virtual void OnNotice(const std::string& message) = 0;

protected:
    ~FollowerListener() = default;
};

class Follower {
public:
    static constexpr std::size_t kChunk = 64 * 1024;
    // At most this much is read in one Poll, so that a long backlog leaves room for the clock.
    static constexpr std::size_t kMaxPerPoll = 16 * kChunk;

    Follower(std::string path, FollowerListener& listener);

    // Looks at the file once and hands over whatever is new. True when more is waiting already.
    bool Poll();
    // True once the file has been opened and read to its end at least once.
    bool CaughtUp() const { return m_caughtUp; }

private:
    // What stands in the way of reading, each said once while it lasts.
    enum class Problem { None, Missing, Directory, Other, Unreadable, Replaced };

    void Report(Problem problem, const std::string& message);
    bool Follow();
    bool StillOurs();
    bool ReadNew(std::uint64_t size);
    bool RewrittenBelow();
    void Restart(const std::string& why);
    void Lose(Problem problem, const std::string& why);

    std::string m_path;
    FollowerListener& m_listener;
    CaptureFile m_file;
    FileIdentity m_identity;    // of the file followed, also while it is let go between looks
    bool m_released = false;
    std::uint64_t m_offset = 0;
    std::uint64_t m_backlogEnd = 0;
    bool m_polled = false;
    bool m_opened = false;      // a file has been opened before
    bool m_caughtUp = false;
    Problem m_problem = Problem::None;
    std::vector<char> m_buffer;
    std::vector<char> m_tail;   // the last bytes read, to notice a file rewritten past the old length
};
