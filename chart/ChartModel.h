// The strip chart's state and arithmetic: layout, scale, left margin, value rows, and the shapes
// of the backdrop and of each sample step, which the chart window draws without further geometry.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "chart/ChartGeometry.h"

// The scale as the model holds it.
struct ChartScale {
    double lower = 0.0;
    double upper = 0.0;
    double span = 0.0;             // upper - lower
    std::int32_t labelDecimals = 0;
    double pixelsPerUnit = 0.0;    // plot height / span
};

// The layout in the client area (left and top 0).
struct ChartLayout {
    ChartRect client;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    ChartRect plot;
    std::int32_t plotWidth = 0;
    std::int32_t plotHeight = 0;
};

class CStripChartModel {
public:
    // The texts under and left of the plot, single-byte text.
    void SetTitle(std::string title) { m_title = std::move(title); }
    void SetValueCaption(std::string caption) { m_valueCaption = std::move(caption); }

    // Lays the plot out in a client rectangle (left and top 0). Plot left is 20 until the next
    // ApplyLeftMargin.
    void ApplyLayout(const ChartRect& client);

    // Takes new bounds and label decimals. Nothing checks that lower is below upper.
    void ApplyScale(double lower, double upper, std::int32_t decimals);

    // Moves plot left to the margin that the bound labels need; the first step of every rebuild.
    void ApplyLeftMargin();

    ChartScale Scale() const;
    ChartLayout Layout() const;

    // The backdrop as it stands after ApplyLeftMargin.
    BackdropShapes Backdrop() const;

    // Makes value the latest sample and returns the one it replaces (0.0 before the first).
    double PushSample(double value);

    // The step from the prior to the latest sample; the prior sample then becomes the latest.
    // Called only when the step is drawn, so that an undrawn step starts again from the same prior.
    TraceStep TakeTraceStep();

    // Where the next step starts.
    double PriorValue() const { return m_priorValue; }

    // The pixel row of a value under the current scale. Values far off the scale, infinities and
    // NaN (which counts as below the plot) give rows well outside the plot, never beyond
    // kFarRows rows from its edge.
    std::int32_t ValueToRow(double value) const;

    std::int32_t SamplesAcross() const;

    // |trunc(log10 |bound|)|; 0 for a bound of 0, an infinity or NaN.
    static std::int32_t Magnitude(double bound);

    // Far enough that a segment towards such a row runs straight up or down through any plot,
    // as one towards the exact row would; near enough for the platform's coordinate range.
    static constexpr std::int32_t kFarRows = 1 << 24;

private:
    std::int32_t m_scrollStep = 4;
    std::int32_t m_labelDecimals = 3;
    std::string m_title = "Samples";
    std::string m_valueCaption = "Y units";
    double m_latestValue = 0.0;
    double m_priorValue = 0.0;
    std::int32_t m_latestInset = 2;
    std::int32_t m_priorInset = 6;
    std::int32_t m_clientHeight = 0;
    std::int32_t m_clientWidth = 0;
    std::int32_t m_plotHeight = 0;
    std::int32_t m_plotWidth = 0;
    double m_lower = -10.0;
    double m_upper = 10.0;
    double m_span = 20.0;
    double m_pixelsPerUnit = 0.0;
    ChartRect m_clientRect;
    ChartRect m_plotRect;
};
