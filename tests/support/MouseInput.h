// Mouse input at a screen position, through the system's input queue.
#pragma once

#include <windows.h>

// A mouse event with the flags given at that pixel of the primary screen. Absolute coordinates
// divide the screen into 65536 steps each way; the event aims at the middle of the pixel, which
// the system's mapping back to pixels lands on however it rounds (aiming at the pixel's edge can
// land on its neighbour).
INPUT MouseInputAt(POINT screen, DWORD flags);
