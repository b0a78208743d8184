// FileChange: the watch's one wait, until its file may have changed (written, emptied, renamed,
// created or removed in its folder), another thread calls Wake, a stop is requested, or a deadline
// passes. The folder is watched by the system's notification; where it cannot be (missing, on a
// file system without one, the system's watches used up) the wait ends at the next look instead.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class FileChange {
public:
    using Clock = std::chrono::steady_clock;
    // How often the file is looked at while its folder cannot be watched.
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // path: the file whose changes end a wait; empty for none (only Wake and a stop end it).
    explicit FileChange(const std::string& path);
    ~FileChange();
    FileChange(const FileChange&) = delete;
    FileChange& operator=(const FileChange&) = delete;

    // Clock::time_point::max() waits for as long as nothing happens.
    void Wait(Clock::time_point deadline);
    // From any thread: ends the wait under way, or else the next one.
    void Wake();
    // The system's reason why the folder is not watched, empty while it is.
    const std::string& Problem() const { return m_problem; }

private:
    // True when the folder is watched (or there is no file), having tried again if it was not.
    bool Arm();
    // True when what the system tells concerns the file (or cannot be told apart).
    bool Concerned();

    std::string m_folder;  // empty for no file
    std::string m_name;    // of the file in its folder (empty: any)
    std::string m_problem;
#ifdef _WIN32
    // The folder's changes read as they come, with the names they concern.
    struct Changes;
    std::unique_ptr<Changes> m_changes;
    void* m_wake = nullptr;  // an event
#else
    int m_notify = -1;  // inotify
    int m_watch = -1;   // the folder's watch in it
    int m_wake = -1;    // an eventfd
#endif
};
