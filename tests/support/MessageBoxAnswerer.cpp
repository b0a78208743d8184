/*
 * A background thread lists this process's visible message boxes, sleeping 10 ms between passes,
 * records each new one and posts OK to it unless its caption is held. Callers and the thread share
 * the stop flag, the held caption and the recorded boxes under one mutex. The thread makes its
 * window calls outside that mutex, so a slow box does not block the callers.
 */
#include "MessageBoxAnswerer.h"

#include <algorithm>
#include <chrono>

namespace {

struct Candidates
{
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND hWnd, LPARAM param)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(hWnd, &process);
    char cls[16] = {};
    ::GetClassNameA(hWnd, cls, sizeof cls);
    // Class #32770 is shared by all standard dialogs; the control 0xFFFF, which carries the
    // message text, is what tells a message box from the others.
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(hWnd) && lstrcmpA(cls, "#32770") == 0 &&
        ::GetDlgItem(hWnd, 0xFFFF) != nullptr)
        reinterpret_cast<Candidates*>(param)->boxes.push_back(hWnd);
    return TRUE;
}

void PressOk(HWND box)
{
    // A posted command works whether or not the box is the active window.
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
}

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer(HWND wouldBeOwner) : m_wouldBeOwner(wouldBeOwner)
{
    m_thread = std::thread([this] { Answer(); });
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    // The join comes after the lock is released: Answer needs the mutex to see m_stop, so joining
    // while holding it would never end.
    m_thread.join();
}

std::vector<MessageBoxInfo> MessageBoxAnswerer::WaitFor(std::size_t count, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The count runs from construction, not from the previous call: with two boxes recorded,
    // WaitFor(3) waits for one more and WaitFor(2) returns at once.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_seen.size() >= count; });
    return m_seen;
}

std::vector<MessageBoxInfo> MessageBoxAnswerer::Seen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
}

void MessageBoxAnswerer::Hold(const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = caption;
}

void MessageBoxAnswerer::Release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty caption means that nothing is held; boxes left open are still found by the next
    // pass, which then answers them.
    m_held.clear();
}

void MessageBoxAnswerer::Answer()
{
    // Boxes recorded and still there, with their captions. A box is read once, when it appears:
    // reading sends messages to its thread, which may no longer pump them once the box closes.
    std::vector<std::pair<HWND, std::string>> recorded;
    for (;;) {
        std::string held;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop)
                return;
            held = m_held;
        }
        Candidates found;
        ::EnumWindows(&CollectBox, reinterpret_cast<LPARAM>(&found));
        // A window handle that has gone may come back for a later box.
        recorded.erase(std::remove_if(recorded.begin(), recorded.end(),
                                      [&](const std::pair<HWND, std::string>& entry) {
                                          return std::find(found.boxes.begin(), found.boxes.end(), entry.first) ==
                                                 found.boxes.end();
                                      }),
                       recorded.end());
        for (HWND box : found.boxes) {
            auto known = std::find_if(recorded.begin(), recorded.end(),
                                      [&](const std::pair<HWND, std::string>& entry) { return entry.first == box; });
            if (known == recorded.end()) {
                MessageBoxInfo info = ReadMessageBox(box);
                info.wouldBeOwnerEnabled = m_wouldBeOwner != nullptr && ::IsWindowEnabled(m_wouldBeOwner);
                known = recorded.insert(recorded.end(), {box, info.caption});
                std::lock_guard<std::mutex> lock(m_lock);
                m_seen.push_back(std::move(info));
                m_changed.notify_all();
            }
            // Known boxes are answered again on each pass while they stay visible, which is how a
            // held box gets its OK after Release.
            if (held.empty() || known->second != held)
                PressOk(box);
        }
        ::Sleep(10);
    }
}
