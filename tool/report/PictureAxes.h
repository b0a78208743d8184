// The picture's time axis: seconds on it are a wall clock (shifted to the first record's zone) or
// the time since the first record; its ticks, labels and grid lines.
#pragma once

#include "analysis/ReportSeries.h"
#include "tool/report/ReportAxes.h"
#include "tool/report/SvgDocument.h"

#include <string>
#include <vector>

class TimeAxis
{
public:
    explicit TimeAxis(const ReportExtent& extent);

    TimeAxisKind Kind() const { return m_kind; }
    // Display seconds of an analysis clock reading.
    double Display(double clock) const;
    double X(double display) const;
    const std::vector<AxisTick>& Ticks() const { return m_ticks; }
    // The ticks' labels on one line at y, with the dates under them when bothLines.
    void Labels(SvgDocument& svg, double y, bool bothLines) const;
    void Grid(SvgDocument& svg, double top, double height) const;

private:
    TimeAxisKind m_kind;
    double m_first;
    double m_shift = 0;
    double m_span;
    std::vector<AxisTick> m_ticks;
};

// "UTC", "UTC+01:00"; empty for a station clock without zone.
std::string ZoneText(const Timestamp& time);
