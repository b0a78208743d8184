// Plain pixel shapes that the strip chart model computes and the chart window draws as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A pixel position in the chart's client coordinates (x to the right, y downwards).
struct ChartPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A rectangle; filled, it covers the columns left to right - 1 and the rows top to bottom - 1.
struct ChartRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

inline bool operator==(const ChartPoint& a, const ChartPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const ChartRect& a, const ChartRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Where a label's text sits on its anchor point.
enum class LabelAlign {
    TopRight,        // top-right corner of the text
    BaselineRight,   // right end of its baseline
    TopLeft,         // top-left corner
    TopCenter,       // middle of its top edge
    BaselineCenter,  // middle of its baseline, measured along the text
};

// The two backdrop fonts: upright, or turned by 90 degrees to read upwards.
enum class LabelFont { Horizontal, Turned };

struct ChartLabel {
    std::string text;  // single-byte text, drawn byte for byte
    ChartPoint anchor;
    LabelAlign align = LabelAlign::TopLeft;
    LabelFont font = LabelFont::Horizontal;
};

// Everything on the backdrop layer, in drawing order.
struct BackdropShapes {
    ChartRect background;               // filled with the background colour
    std::array<ChartPoint, 5> frame;    // move to frame[0], then a line to each following point
    std::vector<ChartPoint> dots;       // single pixels in the frame colour
    std::array<ChartLabel, 6> labels;   // upper bound, lower bound, "0", samples across, title, caption
    std::int32_t samplesAcross = 0;
};

// A block copied within one surface; source and destination may overlap.
struct BlockMove {
    ChartPoint source;
    ChartPoint destination;
    std::int32_t width = 0;   // always positive
    std::int32_t height = 0;  // always positive
};

// What one sample does to the trace layer, in drawing order. Fills use the background colour,
// the segment the trace colour (its last pixel is not drawn).
struct TraceStep {
    std::optional<BlockMove> scroll;     // absent when the plot has no width or no height to move
    ChartRect newStrip;
    ChartPoint segmentFrom;
    ChartPoint segmentTo;
    std::optional<ChartRect> upperClip;  // present when the segment reaches the frame's top row
    std::optional<ChartRect> lowerClip;  // present when the segment reaches the plot's bottom row
};
