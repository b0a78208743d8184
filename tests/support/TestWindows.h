// Window fixtures for Windows test programs: a hidden parent window, bounded message pumping,
// and whether the program runs under Wine.
#pragma once

#include <windows.h>

#include <functional>

// A hidden top-level window to parent or own the windows under test.
class TestParentWindow {
public:
    explicit TestParentWindow(const char* title = "Test parent", int width = 640, int height = 480);
    ~TestParentWindow();
    TestParentWindow(const TestParentWindow&) = delete;
    TestParentWindow& operator=(const TestParentWindow&) = delete;

    HWND hwnd() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

// Dispatches this thread's messages (through the layer's pre-translation, as its message loops
// do) until condition holds or timeoutMs have passed; returns whether it held.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs);
// Dispatches this thread's messages for ms milliseconds.
void PumpMessagesFor(DWORD ms);
// Polls condition, without dispatching messages, until it holds or timeoutMs have passed; returns
// whether it held. For what other threads and processes do.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// The window's rectangle in screen coordinates.
RECT WindowRect(HWND window);

// True when the program runs under Wine (ntdll exports wine_get_version).
bool IsWine();
