// Mouse and keyboard input as the operator gives it, through the system's input queue: it goes to
// whatever window is at that place or has the focus, in any process.
#pragma once

#include <windows.h>

void ClickAt(POINT screen);
// The middle of the window's rectangle.
void ClickWindow(HWND window);
// Presses the left button at from, moves to to in small steps and releases it there.
void DragFromTo(POINT from, POINT to);
void PressKey(WORD virtualKey);
