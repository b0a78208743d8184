/*
 * Works out what each chart should look like and where its samples land, by running the chart
 * classes themselves instead of keeping stored pictures. The channel table is turned once into a
 * list of expected charts. PlotOf and RowOf put an entry into a short-lived model and read its
 * arithmetic, while ReferencePicture configures a whole chart under a hidden host and reads its
 * layers. Differences compares a captured picture with such a reference.
 */
#include "ExpectedCharts.h"

#include "ExpectedChannels.h"
#include "TestWindows.h"
#include "chart/ChartModel.h"
#include "chart/StripChart.h"

#include <algorithm>

namespace {

std::vector<ExpectedChart> MakeExpectedCharts()
{
    std::vector<ExpectedChart> charts;
    // The table's order is kept, so an index into the result is the channel number.
    for (const ExpectedChannel& channel : kExpectedChannels)
        charts.push_back({channel.title, channel.lower, channel.upper, channel.decimals, Windows1252(channel.caption),
                          channel.back, channel.frame, channel.trace});
    return charts;
}

// The model as the chart window holds it once created and configured.
class ConfiguredModel : public CStripChartModel {
public:
    ConfiguredModel(const ExpectedChart& chart, int clientWidth, int clientHeight)
    {
        // The rectangle starts at the origin, so all positions taken from the model are client
        // coordinates.
        ApplyLayout({0, 0, clientWidth, clientHeight});
        ApplyScale(chart.lower, chart.upper, chart.decimals);
        ApplyLeftMargin();
    }
};

// A chart whose layers can be read: the picture its paint would show.
class CReferenceChart : public CStripChart {
public:
    ScreenImage Picture() const
    {
        const ChartLayout layout = Model().Layout();
        ScreenImage picture =
            ScreenImage::Read(BackdropLayer().GetSafeHdc(), 0, 0, layout.clientWidth, layout.clientHeight);
        // Under OR, a black trace pixel leaves the backdrop as it is.
        picture.CombineOr(ScreenImage::Read(TraceLayer().GetSafeHdc(), 0, 0, layout.clientWidth, layout.clientHeight));
        return picture;
    }
};

// A hidden window to carry the reference charts, made once.
CWnd& ReferenceHost()
{
    static CWnd host;
    // The handle is tested because the window is created on the first call only; later calls share
    // it.
    if (!host.m_hWnd)
        host.CreateEx(0, AfxRegisterWndClass(0), "Reference charts", WS_POPUP, 0, 0, 1000, 200, nullptr, nullptr);
    return host;
}

}  // namespace

const std::vector<ExpectedChart>& ExpectedCharts()
{
    static const std::vector<ExpectedChart> charts = MakeExpectedCharts();
    return charts;
}

PlotGeometry PlotOf(const ExpectedChart& chart, int clientWidth, int clientHeight)
{
    const BackdropShapes backdrop = ConfiguredModel(chart, clientWidth, clientHeight).Backdrop();
    // The frame runs from (L, T) through (R + 1, T) and (R + 1, B + 1).
    return {backdrop.frame[0].x, backdrop.frame[0].y, backdrop.frame[1].x - 1, backdrop.frame[2].y - 1};
}

int RowOf(const ExpectedChart& chart, int clientWidth, int clientHeight, double value)
{
    return ConfiguredModel(chart, clientWidth, clientHeight).ValueToRow(value);
}

ScreenImage ReferencePicture(const ExpectedChart& expected, int windowWidth, int windowHeight)
{
    CReferenceChart chart;
    const RECT place = {0, 0, windowWidth, windowHeight};
    // A child window needs an existing parent, which the host supplies.
    chart.Create(WS_CHILD | WS_VISIBLE, place, &ReferenceHost(), 0);
    chart.SetScale(expected.lower, expected.upper, expected.decimals);
    chart.SetValueCaption(expected.valueCaption.c_str());
    chart.SetTitle(expected.title);
    chart.SetBackColor(expected.back);
    chart.SetFrameColor(expected.frame);
    chart.SetTraceColor(expected.trace);
    return chart.Picture();
}

std::vector<POINT> Differences(const ScreenImage& shown, const ScreenImage& reference)
{
    std::vector<POINT> differences;
    // Pictures of different sizes are compared only where they overlap: 100 x 50 against 98 x 60
    // covers 98 x 50. An empty result therefore does not prove equal sizes, which the caller must
    // check. The scan goes row by row, so the first difference is the leftmost in the topmost
    // differing row.
    const int width = std::min(shown.Width(), reference.Width());
    const int height = std::min(shown.Height(), reference.Height());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shown.At(x, y) != reference.At(x, y))
                differences.push_back({x, y});
    return differences;
}
