// The strip chart model's arithmetic: layout, margin, rows, backdrop shapes and sample steps.
#include "chart/ChartModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

// Checks the strip chart model's numbers without opening a window, by feeding it client sizes,
// scales and samples and comparing the results with literal pixel positions. A small probe derived
// from the model repeats the window's call order: layout first, then left margin, and after a
// scale change the margin again. Samples take two calls, one that stores the value and one that
// turns it into a drawing step, and several tests depend on the gap between them. Most
// expectations share a 300 by 150 client with bounds -10 and 10, so its plot edges (80, 10, 290,
// 125) and 5.75 pixels per unit recur throughout.
void PrintTo(const ChartPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand outside the
// unnamed namespace below; inside it they would not be considered for these types.
void PrintTo(const ChartRect& r, std::ostream* os)
{
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The model driven as the chart window drives it.
class ChartProbe : public CStripChartModel {
public:
    // Has to be spelled out because the sized constructor suppresses the implicit one. It gives
    // tests a model on which no layout has run, so each stage can be checked separately.
    ChartProbe() = default;

    // What the window does on creation: the size notification, then the first rebuild.
    ChartProbe(std::int32_t width, std::int32_t height)
    {
        // The layout must come before the margin: it resets plot left to 20, and a margin applied
        // earlier would be lost.
        ApplyLayout({0, 0, width, height});
        ApplyLeftMargin();
    }

    // What the window's SetScale does: store the scale, then rebuild.
    void Rescale(double lower, double upper, std::int32_t decimals)
    {
        // The margin depends on the bounds and decimals, so it is recomputed after they are
        // stored; otherwise plot left would still fit the old labels.
        ApplyScale(lower, upper, decimals);
        ApplyLeftMargin();
    }

    // Pushes and draws in one go, so the prior value moves on to this sample and the next step
    // starts from it. Tests that need the state between the two calls make them separately.
    TraceStep Sample(double value)
    {
        PushSample(value);
        return TakeTraceStep();
    }
};

TEST(ChartLayout, DefaultChartOf300By150)
{
    ChartProbe chart;
    chart.ApplyLayout({0, 0, 300, 150});

    EXPECT_EQ(chart.Layout().client, (ChartRect{0, 0, 300, 150}));
    EXPECT_EQ(chart.Layout().clientWidth, 300);
    EXPECT_EQ(chart.Layout().clientHeight, 150);
    EXPECT_EQ(chart.Layout().plot, (ChartRect{20, 10, 290, 125}));
    EXPECT_EQ(chart.Layout().plotHeight, 115);
    EXPECT_EQ(chart.Layout().plotWidth, 270);
    // 115 rows over a span of 20 units gives 5.75. The margin changes only the horizontal extent,
    // so the same value is expected again after it.
    EXPECT_DOUBLE_EQ(chart.Scale().pixelsPerUnit, 5.75);

    chart.ApplyLeftMargin();
    EXPECT_EQ(chart.Layout().plot, (ChartRect{80, 10, 290, 125}));
    EXPECT_EQ(chart.Layout().plotWidth, 210);
    EXPECT_EQ(chart.Layout().plotHeight, 115);
    EXPECT_DOUBLE_EQ(chart.Scale().pixelsPerUnit, 5.75);
    // Samples are 4 pixels apart, so 210 / 4 = 52.5 is cut to 52.
    EXPECT_EQ(chart.SamplesAcross(), 52);

    // A later size notification puts plot left back to 20 until the next rebuild.
    chart.ApplyLayout({0, 0, 300, 150});
    EXPECT_EQ(chart.Layout().plot.left, 20);
}

TEST(ChartBackdrop, DefaultChartOf300By150)
{
    const BackdropShapes shapes = ChartProbe(300, 150).Backdrop();

    EXPECT_EQ(shapes.background, (ChartRect{0, 0, 300, 150}));
    // The right and bottom sides lie one pixel beyond the plot, at 291 and 126, and the first
    // corner is repeated to close the outline.
    const std::array<ChartPoint, 5> frame{{{80, 10}, {291, 10}, {291, 126}, {80, 126}, {80, 10}}};
    EXPECT_EQ(shapes.frame, frame);

    std::vector<ChartPoint> dots;
    // Dots start on the plot's left edge and stop before its right edge at 290, which makes (288 -
    // 80) / 4 + 1 = 53 columns, one more than the 52 samples across. The vectors are compared in
    // order, so the model must list them column by column, top to bottom.
    for (int x = 80; x <= 288; x += 4)
        for (int y : {39, 67, 95})
            dots.push_back({x, y});
    EXPECT_EQ(dots.size(), 53u * 3);
    EXPECT_EQ(shapes.dots, dots);

    EXPECT_EQ(shapes.samplesAcross, 52);
    struct Expected {
        const char* text;
        ChartPoint anchor;
        LabelAlign align;
        LabelFont font;
    };
    // Anchors follow from the plot: bound labels end 4 pixels left of it (80 - 4 = 76), the lower
    // texts start 4 below it (125 + 4 = 129), the title is centred at (80 + 290) / 2 = 185, and
    // the turned caption stands halfway into the margin at 80 / 2 = 40.
    const Expected labels[] = {
        {"10.000", {76, 10}, LabelAlign::TopRight, LabelFont::Horizontal},
        {"-10.000", {76, 125}, LabelAlign::BaselineRight, LabelFont::Horizontal},
        {"0", {80, 129}, LabelAlign::TopLeft, LabelFont::Horizontal},
        {"52", {290, 129}, LabelAlign::TopRight, LabelFont::Horizontal},
        {"Samples", {185, 129}, LabelAlign::TopCenter, LabelFont::Horizontal},
        {"Y units", {40, 67}, LabelAlign::BaselineCenter, LabelFont::Turned},
    };
    // The loop runs over the model's labels, so the table needs an entry for each of them, in the
    // same order.
    for (std::size_t i = 0; i < shapes.labels.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(shapes.labels[i].text, labels[i].text);
        EXPECT_EQ(shapes.labels[i].anchor, labels[i].anchor);
        EXPECT_EQ(shapes.labels[i].align, labels[i].align);
        EXPECT_EQ(shapes.labels[i].font, labels[i].font);
    }
}

TEST(ChartSample, FirstTwoSamplesScrollAndJoin)
{
    ChartProbe chart(300, 150);

    // The return value is the sample pushed before this one, or 0.0 when there was none.
    EXPECT_EQ(chart.PushSample(5.0), 0.0);
    const TraceStep first = chart.TakeTraceStep();
    ASSERT_TRUE(first.scroll);
    // Columns 84..293 and rows 11..125 move to column 80.
    EXPECT_EQ(first.scroll->source, (ChartPoint{84, 11}));
    EXPECT_EQ(first.scroll->destination, (ChartPoint{80, 11}));
    EXPECT_EQ(first.scroll->width, 210);
    EXPECT_EQ(first.scroll->height, 115);
    EXPECT_EQ(first.newStrip, (ChartRect{286, 10, 290, 125}));
    // Rows count up from the plot's bottom with the fraction cut off: 0.0 gives 125 - trunc(10 *
    // 5.75) = 68, and 5.0 gives 125 - trunc(15 * 5.75) = 39.
    EXPECT_EQ(first.segmentFrom, (ChartPoint{284, 68}));
    EXPECT_EQ(first.segmentTo, (ChartPoint{288, 39}));
    EXPECT_FALSE(first.upperClip);
    EXPECT_FALSE(first.lowerClip);
    // Taking the step is what advances the prior value; pushing alone leaves it, as the undrawn
    // case further down shows.
    EXPECT_EQ(chart.PriorValue(), 5.0);

    EXPECT_EQ(chart.PushSample(2.0), 5.0);
    const TraceStep second = chart.TakeTraceStep();
    EXPECT_EQ(second.segmentFrom, (ChartPoint{284, 39}));
    EXPECT_EQ(second.segmentTo, (ChartPoint{288, 56}));
    // After the scroll the newest end of one segment is where the next one starts.
    EXPECT_EQ(first.segmentTo.x - first.scroll->source.x + first.scroll->destination.x,
              second.segmentFrom.x);
}

TEST(ChartSample, UndrawnStepKeepsItsPrior)
{
    // With no trace layer the window pushes samples but takes no step.
    ChartProbe chart(300, 150);
    chart.PushSample(5.0);
    // Two different memories are at work: the return value follows the last push (5.0), while the
    // prior value stays at the last drawn sample (0.0). The step therefore runs from row 68
    // straight to row 56, and 5.0 never appears.
    EXPECT_EQ(chart.PushSample(2.0), 5.0);
    EXPECT_EQ(chart.PriorValue(), 0.0);
    const TraceStep step = chart.TakeTraceStep();
    EXPECT_EQ(step.segmentFrom, (ChartPoint{284, 68}));
    EXPECT_EQ(step.segmentTo, (ChartPoint{288, 56}));
}

TEST(ChartSample, RescaleStartsFromLastSampleUnderNewScale)
{
    ChartProbe chart(300, 150);
    chart.Sample(5.0);
    // The prior is kept as a value, not as a row, so the segment's start is worked out afresh
    // under the new scale.
    chart.Rescale(0.0, 50.0, 1);
    const TraceStep step = chart.Sample(10.0);
    EXPECT_EQ(step.segmentFrom, (ChartPoint{284, 114}));  // 125 - trunc(5 * 2.3)
    EXPECT_EQ(step.segmentTo, (ChartPoint{288, 102}));    // 125 - trunc(10 * 2.3)
}

// Rows and clip strips of one step from 0.0 (row 68) on the default chart.
TEST(ChartSample, RowsAndClipsAtTheBounds)
{
    struct Case {
        double value;
        std::int32_t row;
        std::optional<ChartRect> upperClip;
        std::optional<ChartRect> lowerClip;
    };
    // The strips are asymmetric. The upper one covers rows 0 to 10 and so hides a value exactly on
    // the upper bound, while the lower one starts at 126 and leaves row 125 visible. For 9.9,
    // trunc(19.9 * 5.75) = 114 gives row 11, just inside; for -10.1, -0.575 truncates to 0, so the
    // row stays 125.
    const Case cases[] = {
        {10.0, 10, ChartRect{284, 0, 289, 11}, std::nullopt},
        {9.9, 11, std::nullopt, std::nullopt},
        {-10.0, 125, std::nullopt, ChartRect{284, 126, 289, 151}},
        {-10.1, 125, std::nullopt, ChartRect{284, 126, 289, 151}},  // less than a pixel below
        {-10.2, 126, std::nullopt, ChartRect{284, 126, 289, 151}},
        {10.2, 9, ChartRect{284, 0, 289, 11}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ChartProbe chart(300, 150);
        EXPECT_EQ(chart.ValueToRow(c.value), c.row);
        const TraceStep step = chart.Sample(c.value);
        EXPECT_EQ(step.segmentTo.y, c.row);
        EXPECT_EQ(step.upperClip, c.upperClip);
        EXPECT_EQ(step.lowerClip, c.lowerClip);
    }
}

TEST(ChartScale, ZeroToFiftyWithOneDecimal)
{
    ChartProbe chart(300, 150);
    chart.Rescale(0.0, 50.0, 1);
    EXPECT_EQ(chart.Scale().lower, 0.0);
    EXPECT_EQ(chart.Scale().upper, 50.0);
    EXPECT_EQ(chart.Scale().span, 50.0);
    EXPECT_EQ(chart.Scale().labelDecimals, 1);
    EXPECT_DOUBLE_EQ(chart.Scale().pixelsPerUnit, 2.3);
    EXPECT_EQ(chart.Layout().plot, (ChartRect{60, 10, 290, 125}));
    EXPECT_EQ(chart.Layout().plotWidth, 230);

    const BackdropShapes shapes = chart.Backdrop();
    // The narrower margin leaves 230 pixels, and 230 / 4 = 57.5 is cut to 57.
    EXPECT_EQ(shapes.samplesAcross, 57);
    EXPECT_EQ(shapes.labels[0].text, "50.0");
    EXPECT_EQ(shapes.labels[0].anchor, (ChartPoint{56, 10}));
    EXPECT_EQ(shapes.labels[1].text, "0.0");
    EXPECT_EQ(shapes.labels[3].text, "57");
    EXPECT_EQ(shapes.labels[5].anchor, (ChartPoint{30, 67}));
}

TEST(ChartScale, NegativeSpanDrawsLargerValuesLower)
{
    ChartProbe chart(300, 150);
    chart.Rescale(10.0, -10.0, 3);
    EXPECT_EQ(chart.Scale().span, -20.0);
    // The span is upper minus lower and keeps its sign, so the pixels per unit turn negative and
    // the same row formula flips the trace. The labels do not flip: the upper bound stays at the
    // top.
    EXPECT_DOUBLE_EQ(chart.Scale().pixelsPerUnit, -5.75);
    EXPECT_EQ(chart.ValueToRow(10.0), 125);
    EXPECT_EQ(chart.ValueToRow(-10.0), 10);
    EXPECT_GT(chart.ValueToRow(5.0), chart.ValueToRow(-5.0));

    const BackdropShapes shapes = chart.Backdrop();
    EXPECT_EQ(shapes.labels[0].text, "-10.000");  // the upper bound, still at the top
    EXPECT_EQ(shapes.labels[0].anchor, (ChartPoint{76, 10}));
    EXPECT_EQ(shapes.labels[1].text, "10.000");

    const TraceStep step = chart.Sample(20.0);  // beyond the lower bound: below the plot
    // (20 - 10) * -5.75 = -57.5 truncates towards zero to -57, which puts the row 57 below the
    // bottom edge.
    EXPECT_EQ(step.segmentTo.y, 125 + 57);
    EXPECT_TRUE(step.lowerClip);
    EXPECT_FALSE(step.upperClip);
}

TEST(ChartMargin, LeftEdgeFollowsBoundsAndDecimals)
{
    struct Case {
        double lower, upper;
        std::int32_t decimals;
        std::int32_t plotLeft;
    };
    // Each expected edge equals 40 + 10 * (larger magnitude of the two bounds + decimals). For
    // -200, 50 and 1 decimal that is 40 + 10 * (2 + 1) = 70. A minus sign adds no room, and a
    // small bound such as 0.05 counts by its magnitude of 1.
    const Case cases[] = {
        {-10, 10, 3, 80}, {0, 2500, 1, 80}, {-200, 50, 1, 70}, {0, 110, 0, 60},
        {-5, 5, 1, 50},   {0, 0.05, 1, 60}, {0, 0.5, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper << " " << c.decimals);
        ChartProbe chart(300, 150);
        chart.Rescale(c.lower, c.upper, c.decimals);
        EXPECT_EQ(chart.Layout().plot.left, c.plotLeft);
        EXPECT_EQ(chart.Layout().plotWidth, 290 - c.plotLeft);
    }
}

TEST(ChartMargin, MagnitudeOfBounds)
{
    const double denormalMin = std::numeric_limits<double>::denorm_min();
    // The magnitude is the size of the base-10 exponent with its fraction dropped, whatever the
    // sign: 0.05 has a logarithm near -1.3 and gives 1, 0.5 gives 0. Zero, infinities and NaN have
    // no usable logarithm and give 0.
    const std::pair<double, std::int32_t> cases[] = {
        {5, 0},       {0.5, 0},      {0.05, 1},  {10, 1},        {99.9, 1},     {110, 2},
        {2500, 3},    {-2500, 3},    {0.0, 0},   {-0.0, 0},      {0.1, 1},      {0.001, 3},
        {1e300, 300}, {std::numeric_limits<double>::max(), 308}, {denormalMin, 323},
        {kInf, 0},    {-kInf, 0},    {kNaN, 0},
    };
    for (const auto& [bound, magnitude] : cases)
        EXPECT_EQ(CStripChartModel::Magnitude(bound), magnitude) << bound;
    double power = 1.0;
    // Exact powers of ten are the delicate inputs, since a logarithm slightly under k would
    // truncate to k - 1. The loop ends at 22 because 10^22 is the largest power of ten a double
    // holds exactly.
    for (std::int32_t k = 0; k <= 22; ++k, power *= 10.0)
        EXPECT_EQ(CStripChartModel::Magnitude(power), k) << power;
}

// Values that no pixel row can hold get rows far outside the plot, and the clip strips act on
// them exactly as on any value beyond the bounds.
TEST(ChartSample, FarOffScaleValuesKeepRowsInRange)
{
    const ChartRect upperClip{284, 0, 289, 11};
    const ChartRect lowerClip{284, 126, 289, 151};
    struct Case {
        double lower, upper;
        double value;
        bool above;
    };
    // Whatever cannot be placed goes to one of two fixed rows, and NaN counts as below. With
    // bounds 5 and 5 the pixels per unit are infinite, so 6 goes above, 4 below, and 5 yields NaN
    // and also goes below. With a reversed scale a huge positive value lands below.
    const Case cases[] = {
        {-10, 10, 1e9, true},   // (v - lower) * ppu is past the 32-bit range
        {-10, 10, -1e9, false}, {-10, 10, 1e300, true},  {-10, 10, -1e300, false},
        {-10, 10, kInf, true},  {-10, 10, -kInf, false}, {-10, 10, kNaN, false},
        {-10, 10, -kNaN, false},
        {5, 5, 6, true},        // equal bounds: infinite pixels per unit
        {5, 5, 4, false},       {5, 5, 5, false},        // 0 * inf is NaN
        {-kInf, 10, 3, false},  // infinite span: 0 pixels per unit, inf * 0 is NaN
        {10, -10, 1e300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper << " " << c.value);
        ChartProbe chart(300, 150);
        chart.Rescale(c.lower, c.upper, 1);
        const std::int32_t row = chart.ValueToRow(c.value);
        const TraceStep step = chart.Sample(c.value);
        EXPECT_EQ(step.segmentTo.y, row);
        if (c.above) {
            EXPECT_EQ(row, 10 - CStripChartModel::kFarRows);
            EXPECT_EQ(step.upperClip, upperClip);
        } else {
            EXPECT_EQ(row, 125 + CStripChartModel::kFarRows);
            EXPECT_EQ(step.lowerClip, lowerClip);
        }
        // A far-off prior clips the next segment the same way.
        const TraceStep back = chart.Sample(0.0);
        EXPECT_EQ(back.segmentFrom.y, row);
        EXPECT_EQ(c.above ? back.upperClip : back.lowerClip, c.above ? upperClip : lowerClip);
    }
}

TEST(ChartSample, UnlaidOutAndZeroHeightChartsGiveSafeRows)
{
    // Before any layout, and with a plot of no height and equal bounds (0 / 0 pixels per unit).
    CStripChartModel unlaid;
    EXPECT_EQ(unlaid.ValueToRow(1e300), 0);
    ChartProbe flat(300, 35);
    flat.Rescale(1.0, 1.0, 1);
    EXPECT_TRUE(std::isnan(flat.Scale().pixelsPerUnit));
    // A height of 35 puts the plot's bottom at 35 - 25 = 10, equal to its top, so the far row is
    // counted from 10.
    EXPECT_EQ(flat.ValueToRow(2.0), 10 + CStripChartModel::kFarRows);
}

// A margin that leaves the plot no width, or a client too low for a plot, moves no block.
TEST(ChartGeometry, PlotWithoutRoom)
{
    struct Case {
        std::int32_t width, height;
        std::int32_t plotWidth;
        const char* samplesAcross;
        std::size_t dotColumns;
        bool scrolls;
    };
    // Plot width is the client width less 10 on the right and 80 on the left, so 60 gives -30, and
    // -30 / 4 truncates to the label "-7". Dots depend on the width alone: the low clients still
    // have 53 columns, yet nothing scrolls because their plot height is zero or negative.
    const Case cases[] = {
        {100, 150, 10, "2", 3, true},  {94, 150, 4, "1", 1, true},  {90, 150, 0, "0", 0, false},
        {60, 150, -30, "-7", 0, false}, {300, 35, 210, "52", 53, false}, {300, 30, 210, "52", 53, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ChartProbe chart(c.width, c.height);
        EXPECT_EQ(chart.Layout().plotWidth, c.plotWidth);
        const BackdropShapes shapes = chart.Backdrop();
        EXPECT_EQ(shapes.labels[3].text, c.samplesAcross);
        EXPECT_EQ(shapes.dots.size(), 3 * c.dotColumns);
        const TraceStep step = chart.Sample(1.0);
        EXPECT_EQ(step.scroll.has_value(), c.scrolls);
        if (step.scroll) {
            EXPECT_GT(step.scroll->width, 0);
            EXPECT_GT(step.scroll->height, 0);
        }
    }
}

// The bound labels read as "%.*lf" does in the C locale.
TEST(ChartBackdrop, BoundLabelsMatchPrintf)
{
    // Includes halfway values, negative zero and a precision of -1, which printf treats as omitted
    // and replaces with 6, giving 1234.567800.
    const std::pair<double, std::int32_t> cases[] = {
        {0.125, 2},  {2.5, 0},    {3.5, 0},     {-0.0, 3},    {0.05, 1},  {99.95, 1},
        {1e300, 3},  {1e-300, 4}, {1234.5678, -1}, {-7.25, 12}, {kInf, 3}, {-kInf, 1},
        {kNaN, 2},
    };
    for (const auto& [bound, decimals] : cases) {
        // The longest text is 1e300 with 3 decimals: 301 digits, a point and 3 more, well within
        // 400.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*lf", decimals, bound);
        ChartProbe chart(300, 150);
        // Using the bound for both ends makes the upper and lower label show the same text; the
        // infinite or NaN pixels per unit that result must not disturb the labels.
        chart.Rescale(bound, bound, decimals);
        const BackdropShapes shapes = chart.Backdrop();
        EXPECT_EQ(shapes.labels[0].text, expected) << bound << " " << decimals;
        EXPECT_EQ(shapes.labels[1].text, expected) << bound << " " << decimals;
    }
}

}  // namespace
