/*
 * Maps the analysis clock onto the picture: Display turns a clock reading into axis seconds, X
 * turns those into pixels, and the ticks pass through X on their way to labels and grid lines. The
 * constructor settles kind, shift, span and ticks once; the drawing methods only read them.
 */
#include "tool/report/PictureAxes.h"

#include "tool/report/PictureStyle.h"

#include <algorithm>

TimeAxis::TimeAxis(const ReportExtent& extent) : m_first(extent.first.clock)
{
    m_kind = extent.timed ? TimeAxisKind::WallClock : TimeAxisKind::Elapsed;
    if (extent.timed) {
        // The clock runs on where the station's clock stepped: the axis follows the clock from
        // the first record's own time.
        const Timestamp& time = *extent.timed->time;
        // An offset of +60 minutes adds 3600 s, so that Display gives the local reading of the
        // first dated record's zone.
        m_shift = time.Instant() - extent.timed->clock;
        if (time.zone == Timestamp::Zone::Offset)
            m_shift += time.offsetMinutes * 60.0;
    }
    // Never zero, since X divides by it even when there is one record. Display, called next,
    // already needs m_kind, m_shift and m_first.
    m_span = std::max(extent.last.clock - extent.first.clock, 1e-3);
    const double from = Display(m_first);
    m_ticks = TimeTicks(m_kind, from, from + m_span, kColumns, kTimeLabelSpacing);
}

double TimeAxis::Display(double clock) const
{
    return m_kind == TimeAxisKind::WallClock ? clock + m_shift : clock - m_first;
}

double TimeAxis::X(double display) const
{
    return kPlotLeft + (display - Display(m_first)) / m_span * kColumns;
}

void TimeAxis::Labels(SvgDocument& svg, double y, bool bothLines) const
{
    for (const AxisTick& tick : m_ticks) {
        const double x = X(tick.at);
        // Labels at the right end keep inside the picture.
        const bool atEnd = x > kPlotRight - 30;
        const SvgDocument::Anchor anchor = atEnd ? SvgDocument::Anchor::End : SvgDocument::Anchor::Middle;
        const double at = atEnd ? std::min(x + 10, kWidth - 4.0) : x;
        svg.Text(at, y, tick.label, 11, anchor, kText);
        if (bothLines && !tick.second.empty())
            svg.Text(at, y + 14, tick.second, 11, anchor, kMuted);
    }
}

void TimeAxis::Grid(SvgDocument& svg, double top, double height) const
{
    for (const AxisTick& tick : m_ticks) {
        const double x = X(tick.at);
        svg.Line(x, top, x, top + height, kGrid, 1);
    }
}

std::string ZoneText(const Timestamp& time)
{
    if (time.zone == Timestamp::Zone::None)
        return {};
    const std::string text = FormatTimestamp(time);
    if (time.zone == Timestamp::Zone::Utc)
        return "UTC";
    // The formatted time ends in its offset, six characters such as +01:00.
    return "UTC" + text.substr(text.size() - 6);
}

