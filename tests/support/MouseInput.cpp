/*
 * Builds, without sending it, a mouse event whose pixel position is scaled to absolute
 * coordinates.
 */
#include "MouseInput.h"

INPUT MouseInputAt(POINT screen, DWORD flags)
{
    const long long width = ::GetSystemMetrics(SM_CXSCREEN);
    const long long height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // On a screen 1920 wide, x = 0 gives 65536 / 3840 = 17 and x = 1 gives 196608 / 3840 = 51.
    input.mi.dx = static_cast<LONG>((2LL * screen.x + 1) * 65536 / (2 * width));
    input.mi.dy = static_cast<LONG>((2LL * screen.y + 1) * 65536 / (2 * height));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    return input;
}
