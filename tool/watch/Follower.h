// Follower: reads a capture as another process writes it, the way `tail -F` follows a file: by
// name, through its absence, its emptying by a new acquisition, its replacement and read errors.
#pragma once

#include "tool/platform/CaptureFile.h"
#include "tool/platform/FileChange.h"
#include "tool/watch/CaptureSource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Follower : public CaptureSource {
public:
    Follower(std::string path, FollowerListener& listener);

    bool Poll() override;
    void Wait(std::chrono::steady_clock::time_point deadline) override;
    void Wake() override { m_change.Wake(); }
    // True once the file has been opened and read to its end at least once.
    bool CaughtUp() const override { return m_caughtUp; }
    End Ended() const override { return End::None; }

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
    FileChange m_change;
    std::string m_changeProblem;  // said while the folder cannot be watched
    std::uint64_t m_offset = 0;
    std::uint64_t m_backlogEnd = 0;
    bool m_polled = false;
    bool m_opened = false;      // a file has been opened before
    bool m_caughtUp = false;
    Problem m_problem = Problem::None;
    std::vector<char> m_buffer;
    std::vector<char> m_tail;   // the last bytes read, to notice a file rewritten past the old length
};
