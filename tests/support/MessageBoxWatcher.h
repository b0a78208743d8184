// MessageBoxWatcher: a background thread that waits (bounded) for message boxes of this process,
// reads what they show and who owns them, and presses OK.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

enum class MessageBoxIcon { None, Error, Warning, Information, Question, Other };
const char* ToString(MessageBoxIcon icon);

struct MessageBoxInfo {
    bool found = false;
    std::string caption;
    std::string text;                 // the message (static control 0xFFFF)
    MessageBoxIcon icon = MessageBoxIcon::None;
    std::vector<int> buttonIds;       // visible push buttons, in child order
    HWND box = nullptr;
    HWND owner = nullptr;             // GetWindow(GW_OWNER)
    bool wouldBeOwnerEnabled = false; // the window given to the watcher, while the box was open
    DWORD threadId = 0;               // the thread that shows the box
    bool dismissed = false;           // the box went away after OK was pressed
};

class MessageBoxWatcher {
public:
    struct Options {
        std::string caption;           // exact caption; empty: any
        std::string text;              // exact message text; empty: any
        HWND wouldBeOwner = nullptr;   // whose enabled state to record
        DWORD timeoutMs = 10000;       // for all boxes together
        int count = 1;                 // boxes to collect, in the order they appear
        bool pressOk = true;
    };

    // Starts watching at once; boxes shown before the watcher starts are found too.
    explicit MessageBoxWatcher(Options options);
    MessageBoxWatcher(const std::string& caption, const std::string& text, HWND wouldBeOwner = nullptr,
                      DWORD timeoutMs = 10000);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // Waits for the watching thread; the boxes seen (fewer than count if the time ran out).
    const std::vector<MessageBoxInfo>& Wait();
    // The first box seen, or an info with found == false.
    MessageBoxInfo WaitOne();

private:
    void Watch();

    Options m_options;
    std::vector<MessageBoxInfo> m_seen;
    std::thread m_thread;
};

// Reads a message box window (whatever its thread) without touching it.
MessageBoxInfo ReadMessageBox(HWND box);
