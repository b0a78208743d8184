/*
 * Gives tests a parent window and ways to wait with a time limit. PumpMessagesUntil keeps this
 * thread's windows working while it waits; WaitUntil only sleeps between checks.
 */
#include "TestWindows.h"

#include "fw/CWnd.h"

TestParentWindow::TestParentWindow(const char* title, int width, int height)
{
    static const char kClass[] = "TestParentWindow";
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    ::RegisterClassA(&wc);   // fails harmlessly when already registered
    m_hWnd = ::CreateWindowExA(0, kClass, title, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                               wc.hInstance, nullptr);
}

TestParentWindow::~TestParentWindow()
{
    // The window may already be gone, for instance closed by the test itself.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));   // leave it for the loop it ends
                // Returning at once matters: another turn of the loop would fetch the WM_QUIT just
                // posted again.
                return condition();
            }
            if (!AfxPreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            // Checked after each message, so the pump stops at the one that fulfils the condition
            // and leaves the rest queued.
            if (condition())
                return true;
        }
        if (condition())
            return true;
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Waits of at most 10 ms notice a condition that changes without any message arriving.
        const DWORD left = timeoutMs - elapsed;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
    }
}

void PumpMessagesFor(DWORD ms)
{
    PumpMessagesUntil([] { return false; }, ms);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    // The condition is tested before the clock, so it gets one check even with a timeout of 0.
    while (!condition()) {
        if (::GetTickCount() - start >= timeoutMs)
            return false;
        ::Sleep(10);
    }
    return true;
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

bool IsWine()
{
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
