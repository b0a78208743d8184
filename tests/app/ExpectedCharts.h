// What each channel's chart must look like (ExpectedChannels.h), and the chart arithmetic that
// says where its samples land.
#pragma once

#include "ScreenImage.h"

#include <windows.h>

#include <string>
#include <vector>

struct ExpectedChart {
    const char* title;
    double lower;
    double upper;
    int decimals;
    std::string valueCaption; // Windows-1252
    COLORREF back;
    COLORREF frame;
    COLORREF trace;
};

// In channel order: the seven water-quality channels, then "Clam Sensor 1" to "Clam Sensor 16".
const std::vector<ExpectedChart>& ExpectedCharts();

// The plot's inner pixels (columns left + 1 to right, rows top + 1 to bottom) of a chart with
// that scale and that client size, and the row of a value.
struct PlotGeometry {
    int left;
    int top;
    int right;
    int bottom;
};
PlotGeometry PlotOf(const ExpectedChart& chart, int clientWidth, int clientHeight);
int RowOf(const ExpectedChart& chart, int clientWidth, int clientHeight, double value);

// What a chart made by the same code as the program's and configured as expected paints, at the
// given window size, before any sample: its two layers combined as a paint combines them. It is
// drawn off the screen, so nothing on the screen can stand in for it.
ScreenImage ReferencePicture(const ExpectedChart& chart, int windowWidth, int windowHeight);

// The pixels where shown and reference differ, in client coordinates, over the part both cover.
std::vector<POINT> Differences(const ScreenImage& shown, const ScreenImage& reference);
