// Where the minimised main window draws its icon: centred in the client area, the odd pixel to
// the right and below.
#pragma once

struct IconOrigin {
    int x;
    int y;
};

// Signed integer arithmetic truncating toward zero: an icon wider than the client area by one
// pixel still starts at 0, not at -1.
constexpr IconOrigin CentredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight)
{
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
