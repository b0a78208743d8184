#include "RealInput.h"

#include "MouseInput.h"

namespace {

void Send(INPUT input)
{
    ::SendInput(1, &input, sizeof input);
}

}  // namespace

void ClickAt(POINT screen)
{
    Send(MouseInputAt(screen, MOUSEEVENTF_MOVE));
    ::Sleep(30);
    Send(MouseInputAt(screen, MOUSEEVENTF_LEFTDOWN));
    ::Sleep(30);
    Send(MouseInputAt(screen, MOUSEEVENTF_LEFTUP));
}

void ClickWindow(HWND window)
{
    RECT r;
    ::GetWindowRect(window, &r);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void DragFromTo(POINT from, POINT to)
{
    Send(MouseInputAt(from, MOUSEEVENTF_MOVE));
    ::Sleep(30);
    Send(MouseInputAt(from, MOUSEEVENTF_LEFTDOWN));
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        ::Sleep(30);
        const POINT at = {from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps};
        Send(MouseInputAt(at, MOUSEEVENTF_MOVE));
    }
    ::Sleep(30);
    Send(MouseInputAt(to, MOUSEEVENTF_LEFTUP));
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
