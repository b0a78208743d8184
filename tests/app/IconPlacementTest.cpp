// Where the minimised main window draws its icon.
#include "app/IconPlacement.h"

#include <gtest/gtest.h>

namespace {

struct IconCase {
    int clientWidth, clientHeight, iconWidth, iconHeight;
    int x, y;
};

TEST(IconPlacement, CentresTheIconTruncatingTowardZero)
{
    const IconCase cases[] = {
        {36, 36, 32, 32, 2, 2},    // the odd half pixel goes right and down
        {37, 35, 32, 32, 3, 2},
        {30, 36, 32, 32, 0, 2},    // (30 - 32 + 1) / 2 is 0, not -1
        {28, 29, 32, 32, -1, -1},  // -3 / 2 and -2 / 2: truncation, not flooring (which gives -2, -2)
        {160, 24, 16, 16, 72, 4},
    };
    for (const IconCase& c : cases) {
        const IconOrigin origin = CentredIconOrigin(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
        EXPECT_EQ(origin.x, c.x) << c.clientWidth << " x " << c.clientHeight;
        EXPECT_EQ(origin.y, c.y) << c.clientWidth << " x " << c.clientHeight;
    }
}

}  // namespace
