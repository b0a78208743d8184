// Mouse and keyboard input as the operator gives it, through the system's input queue: it goes to
// whatever window is at that place or has the focus, in any process.
#pragma once

#include <windows.h>

void ClickAt(POINT screen);
// The middle of the window's rectangle.
void ClickWindow(HWND window);
void PressKey(WORD virtualKey);
