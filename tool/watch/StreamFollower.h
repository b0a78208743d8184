// StreamFollower: reads a capture that comes on standard input (a pipe from another program, a
// redirected file) as it arrives, to its end. A stream is neither emptied nor replaced: it is one
// acquisition, and every byte of it is live, since none of it was there before the watch began.
#pragma once

#include "tool/platform/FileChange.h"
#include "tool/watch/CaptureSource.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class StreamFollower : public CaptureSource {
public:
    // `name`: what the notices call standard input.
    StreamFollower(std::string name, FollowerListener& listener);
    ~StreamFollower() override;
    StreamFollower(const StreamFollower&) = delete;
    StreamFollower& operator=(const StreamFollower&) = delete;

    bool Poll() override;
    void Wait(std::chrono::steady_clock::time_point deadline) override;
    void Wake() override { m_shared->arrived.Wake(); }
    bool CaughtUp() const override { return true; }
    End Ended() const override { return m_end; }

private:
    // Between the thread that waits on standard input and the watch's own, which must go on
    // keeping time while nothing comes.
    struct Shared {
        std::mutex lock;
        std::condition_variable room;
        std::deque<std::vector<char>> chunks;
        bool reading = false;  // in a read that only input or its end finishes
        bool ended = false;
        bool quit = false;
        std::string error;
        FileChange arrived{std::string()};  // woken by what the thread has read, and by its end
    };
    static void Read(const std::shared_ptr<Shared>& shared);

    std::string m_name;
    FollowerListener& m_listener;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_reader;
    bool m_polled = false;
    End m_end = End::None;
};
