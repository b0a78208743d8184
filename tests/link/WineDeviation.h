// Where Wine is known to behave differently from Windows: the test holds the program to Windows's
// behaviour, and a Wine that deviates has the deviation recorded instead of failed, so that a Wine
// release that fixes it passes as well.
#pragma once

#include "TestWindows.h"

#include <gtest/gtest.h>

#include <cstdio>

// True when the behaviour was Windows's, or when it was Wine's known deviation (then printed and
// kept in the test report under name). Use as EXPECT_TRUE(AsOnWindows(...)).
inline bool AsOnWindows(bool asOnWindows, const char* name, const char* deviation)
{
    if (asOnWindows || !IsWine())
        return asOnWindows;
    std::printf("known Wine deviation: %s\n", deviation);
    ::testing::Test::RecordProperty(std::string("wine_deviation_") + name, deviation);
    return true;
}
