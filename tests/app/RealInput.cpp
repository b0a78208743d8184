#include "RealInput.h"

namespace {

INPUT MouseInput(POINT screen, DWORD flags)
{
    // Absolute coordinates run from 0 to 65535 across the primary screen.
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((screen.x * 65535LL + width / 2) / (width - 1));
    input.mi.dy = static_cast<LONG>((screen.y * 65535LL + height / 2) / (height - 1));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    return input;
}

void Send(INPUT input)
{
    ::SendInput(1, &input, sizeof input);
}

}  // namespace

void ClickAt(POINT screen)
{
    Send(MouseInput(screen, MOUSEEVENTF_MOVE));
    ::Sleep(30);
    Send(MouseInput(screen, MOUSEEVENTF_LEFTDOWN));
    ::Sleep(30);
    Send(MouseInput(screen, MOUSEEVENTF_LEFTUP));
}

void ClickWindow(HWND window)
{
    RECT r;
    ::GetWindowRect(window, &r);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void DragFromTo(POINT from, POINT to)
{
    Send(MouseInput(from, MOUSEEVENTF_MOVE));
    ::Sleep(30);
    Send(MouseInput(from, MOUSEEVENTF_LEFTDOWN));
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        ::Sleep(30);
        const POINT at = {from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps};
        Send(MouseInput(at, MOUSEEVENTF_MOVE));
    }
    ::Sleep(30);
    Send(MouseInput(to, MOUSEEVENTF_LEFTUP));
}

void PressKey(WORD virtualKey)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    Send(input);
    ::Sleep(30);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    Send(input);
}
