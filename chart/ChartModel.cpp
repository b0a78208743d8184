#include "chart/ChartModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// A zero span gives infinite or undefined pixels per unit, which the row mapping then clamps.
static_assert(std::numeric_limits<double>::is_iec559, "the scale relies on IEEE division");

namespace {

constexpr std::int32_t kPlotLeft = 20;
constexpr std::int32_t kPlotTop = 10;
constexpr std::int32_t kPlotRightGap = 10;
constexpr std::int32_t kPlotBottomGap = 25;
constexpr std::int32_t kMarginCell = 10;       // pixels of left margin per label character
constexpr std::int32_t kMarginExtraCells = 4;  // sign, first digit, point, gap to the frame
constexpr std::int32_t kDotSpacing = 4;
constexpr std::int32_t kLabelGap = 4;

// "%.*lf" as printf writes it in the C locale, whatever locale the process has set.
std::string FormatBound(double value, std::int32_t decimals)
{
    // printf takes a negative precision as none given, that is six decimals.
    const int precision = decimals < 0 ? 6 : decimals;
    // Sign, the integer digits of the largest double, point and decimals.
    std::string text(std::numeric_limits<double>::max_exponent10 + 3 + std::size_t(precision), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, precision);
    text.resize(std::size_t(result.ptr - text.data()));
    return text;
}

}  // namespace

void CStripChartModel::ApplyLayout(const ChartRect& client)
{
    m_clientRect = client;
    m_clientHeight = client.bottom - client.top;
    m_clientWidth = client.right - client.left;
    m_plotRect = {kPlotLeft, kPlotTop, client.right - kPlotRightGap, client.bottom - kPlotBottomGap};
    m_plotHeight = m_plotRect.bottom - m_plotRect.top;
    m_plotWidth = m_plotRect.right - m_plotRect.left;
    m_pixelsPerUnit = m_plotHeight / m_span;
}

void CStripChartModel::ApplyScale(double lower, double upper, std::int32_t decimals)
{
    m_lower = lower;
    m_span = upper - lower;
    m_upper = upper;
    m_labelDecimals = decimals;
    m_pixelsPerUnit = m_plotHeight / m_span;
}

std::int32_t CStripChartModel::Magnitude(double bound)
{
    if (bound == 0.0 || !std::isfinite(bound))
        return 0;
    return static_cast<std::int32_t>(std::fabs(std::trunc(std::log10(std::fabs(bound)))));
}

void CStripChartModel::ApplyLeftMargin()
{
    const std::int32_t cells =
        std::max(Magnitude(m_upper), Magnitude(m_lower)) + m_labelDecimals + kMarginExtraCells;
    m_plotRect.left = m_clientRect.left + kMarginCell * cells;
    m_plotWidth = m_plotRect.right - m_plotRect.left;
}

ChartScale CStripChartModel::Scale() const
{
    return {m_lower, m_upper, m_span, m_labelDecimals, m_pixelsPerUnit};
}

ChartLayout CStripChartModel::Layout() const
{
    return {m_clientRect, m_clientWidth, m_clientHeight, m_plotRect, m_plotWidth, m_plotHeight};
}

std::int32_t CStripChartModel::SamplesAcross() const { return m_plotWidth / m_scrollStep; }

BackdropShapes CStripChartModel::Backdrop() const
{
    const std::int32_t l = m_plotRect.left;
    const std::int32_t t = m_plotRect.top;
    const std::int32_t r = m_plotRect.right;
    const std::int32_t b = m_plotRect.bottom;

    BackdropShapes shapes;
    shapes.background = m_clientRect;
    shapes.frame = {{{l, t}, {r + 1, t}, {r + 1, b + 1}, {l, b + 1}, {l, t}}};

    const std::int32_t mid = (b + t) / 2;
    const std::int32_t quarter = m_plotHeight / 4;
    for (std::int32_t x = l; x < r; x += kDotSpacing)
        for (const std::int32_t y : {mid - quarter, mid, mid + quarter})
            shapes.dots.push_back({x, y});

    shapes.samplesAcross = SamplesAcross();
    const std::int32_t underPlot = b + kLabelGap;
    shapes.labels = {{
        {FormatBound(m_upper, m_labelDecimals), {l - kLabelGap, t}, LabelAlign::TopRight, LabelFont::Horizontal},
        {FormatBound(m_lower, m_labelDecimals), {l - kLabelGap, b}, LabelAlign::BaselineRight, LabelFont::Horizontal},
        {"0", {l, underPlot}, LabelAlign::TopLeft, LabelFont::Horizontal},
        {std::to_string(shapes.samplesAcross), {r, underPlot}, LabelAlign::TopRight, LabelFont::Horizontal},
        {m_title, {(r + l) / 2, underPlot}, LabelAlign::TopCenter, LabelFont::Horizontal},
        {m_valueCaption, {(m_clientRect.left + l) / 2, (b + t) / 2}, LabelAlign::BaselineCenter, LabelFont::Turned},
    }};
    return shapes;
}

std::int32_t CStripChartModel::ValueToRow(double value) const
{
    const double above = double(m_plotRect.top) - kFarRows;
    const double below = double(m_plotRect.bottom) + kFarRows;
    const double row = m_plotRect.bottom - std::trunc((value - m_lower) * m_pixelsPerUnit);
    if (std::isnan(row))
        return static_cast<std::int32_t>(below);
    return static_cast<std::int32_t>(std::min(std::max(row, above), below));
}

double CStripChartModel::PushSample(double value)
{
    const double previous = m_latestValue;
    m_latestValue = value;
    return previous;
}

TraceStep CStripChartModel::TakeTraceStep()
{
    const std::int32_t l = m_plotRect.left;
    const std::int32_t t = m_plotRect.top;
    const std::int32_t r = m_plotRect.right;
    const std::int32_t b = m_plotRect.bottom;
    const std::int32_t s = m_scrollStep;

    TraceStep step;
    if (m_plotWidth > 0 && m_plotHeight > 0)
        step.scroll = BlockMove{{l + s, t + 1}, {l, t + 1}, m_plotWidth, m_plotHeight};
    step.newStrip = {r - s, t, r, b};

    const std::int32_t x0 = r - m_priorInset;
    const std::int32_t x1 = r - m_latestInset;
    const std::int32_t y0 = ValueToRow(m_priorValue);
    const std::int32_t y1 = ValueToRow(m_latestValue);
    step.segmentFrom = {x0, y0};
    step.segmentTo = {x1, y1};
    if (y0 <= t || y1 <= t)
        step.upperClip = ChartRect{x0, m_clientRect.top, x1 + 1, t + 1};
    if (y0 >= b || y1 >= b)
        step.lowerClip = ChartRect{x0, b + 1, x1 + 1, m_clientRect.bottom + 1};

    m_priorValue = m_latestValue;
    return step;
}
