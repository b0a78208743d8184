// What each pixel column of the picture is shaded with, and the shading drawn as runs of columns.
#pragma once

#include "analysis/ReportSeries.h"
#include "tool/report/SvgDocument.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// What a column is shaded with: the states at its own records, or, in a column without records
// that no gap crosses, the state the last record before it left.
struct Shading
{
    std::array<int, kClamCount> closedLevel{}; // 0 to kClosedLevels (PictureStyle.h)
    std::uint16_t doubted = 0;
    std::uint16_t clamNoData = 0; // animals without data
    std::uint16_t unjudged = 0;
    bool alarm = false;
    bool undetermined = false;
    bool noData = false; // in a gap, without records
};

std::vector<Shading> ShadingOf(const std::vector<ReportSpan>& columns);

// Which columns a shade covers: a level above 0 (up to `levels`) where it lies, 0 elsewhere.
using ShadeLevel = std::function<int(const Shading&)>;
// Calls draw(left, right, level) for each run of neighbouring columns of the same level above 0.
void ForEachRun(const std::vector<Shading>& shading, const ShadeLevel& level,
                const std::function<void(double, double, int)>& draw);
// Fills each run between top and top + height, opaque at `levels`, paler below.
void Shade(SvgDocument& svg, const std::vector<Shading>& shading, double top, double height, const ShadeLevel& level,
           const char* fill, int levels = 1);
