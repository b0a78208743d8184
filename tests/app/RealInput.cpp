/*
 * Builds clicks and key presses from single SendInput events, with pauses of 30 ms between them so
 * that press and release arrive as separate steps.
 */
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
    // The pointer is moved first, so it already rests on the target when the button goes down.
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
