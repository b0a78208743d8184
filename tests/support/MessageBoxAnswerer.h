// MessageBoxAnswerer: answers every message box of this process with OK until it is stopped.
#pragma once

#include "MessageBoxWatcher.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// For tests in which the code under test shows boxes on several threads in an order that the
// test checks afterwards: a box that nobody expected is answered too instead of blocking its
// thread. Each box is recorded as it appears, with wouldBeOwnerEnabled telling whether the
// window given here was enabled while the box was open. Boxes with the held caption are
// recorded but left open until Release.
class MessageBoxAnswerer
{
public:
    explicit MessageBoxAnswerer(HWND wouldBeOwner = nullptr);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Waits until count boxes in all have appeared or timeoutMs have passed; the boxes so far.
    std::vector<MessageBoxInfo> WaitFor(std::size_t count, DWORD timeoutMs);
    std::vector<MessageBoxInfo> Seen();

    void Hold(const std::string& caption);
    // Answers the held boxes and those that appear from now on.
    void Release();

private:
    void Answer();

    HWND m_wouldBeOwner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<MessageBoxInfo> m_seen;
    std::string m_held;
    bool m_stop = false;
    std::thread m_thread;
};
