// The strip chart window under a real display: its two layers and its window pixels read back
// and compared with the shapes that an independent copy of the chart model computes.
#include "chart/StripChart.h"

#include "ExpectedChannels.h"
#include "GdiObjects.h"
#include "PixelCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kChartExStyle = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE;

// Opens the chart's layers and model to the tests.
class CChartProbe : public CStripChart {
public:
    HDC BackdropDC() const { return BackdropLayer().GetSafeHdc(); }
    HDC TraceDC() const { return TraceLayer().GetSafeHdc(); }
    SIZE BackdropSize() const { return BackdropLayer().GetSize(); }
    ChartRect Plot() const { return Model().Layout().plot; }
    double PriorValue() const { return Model().PriorValue(); }
};

// The chart model as the chart should hold it, fed the same calls by the tests.
using CReplicaModel = CStripChartModel;

// A visible pop-up for the charts, so that what they paint can be read back from the display.
// One for the whole program: without a window manager, taking a top-level window off the screen
// waits about two seconds.
class CChartHost : public CWnd {
public:
    CChartHost()
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH))),
                 "Strip chart test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 300, nullptr, nullptr);
    }
};

std::unique_ptr<CChartHost> g_host;

class ChartHostEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_host.reset(new CChartHost); }
    void TearDown() override { g_host.reset(); }
};

::testing::Environment* const kHostEnvironment = ::testing::AddGlobalTestEnvironment(new ChartHostEnvironment);

// The window rectangle at (x, y) whose client area is width x height inside the chart's border.
RECT ChartRectFor(int x, int y, int width, int height)
{
    RECT rect = {x, y, x + width, y + height};
    ::AdjustWindowRectEx(&rect, kChildStyle, FALSE, kChartExStyle);
    ::OffsetRect(&rect, x - rect.left, y - rect.top);
    return rect;
}

ChartRect ClientOf(const CWnd& chart)
{
    RECT client = {};
    chart.GetClientRect(&client);
    return {client.left, client.top, client.right, client.bottom};
}

bool Contains(const RECT& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Mismatches of an image against an expectation, reported with their count and the first few places.
class Mismatches {
public:
    explicit Mismatches(const char* what) : m_what(what) {}
    void Check(bool ok, int x, int y, COLORREF seen, COLORREF expected)
    {
        if (ok)
            return;
        if (++m_count <= 5)
            m_first << " (" << x << "," << y << ") 0x" << std::hex << seen << " not 0x" << expected << std::dec;
    }
    ::testing::AssertionResult Result() const
    {
        if (m_count == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_count << " pixels of " << m_what << " wrong:" << m_first.str();
    }

private:
    const char* m_what;
    int m_count = 0;
    std::ostringstream m_first;
};

// Where a label's text may stand: its cell by the font's metrics, placed on the anchor as its
// alignment says, one pixel wider on every side for the rasteriser's rounding.
RECT LabelBox(const ChartLabel& label)
{
    HFONT font = ::CreateFontA(14, 0, 0, 0, FW_LIGHT, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE text = {};
    ::GetTextExtentPoint32A(dc, label.text.c_str(), static_cast<int>(label.text.size()), &text);
    TEXTMETRICA metrics = {};
    ::GetTextMetricsA(dc, &metrics);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(font);

    const int x = label.anchor.x;
    const int y = label.anchor.y;
    const int w = text.cx;
    RECT box = {};
    switch (label.align) {
    case LabelAlign::TopRight:
        box = {x - w, y, x, y + metrics.tmHeight};
        break;
    case LabelAlign::BaselineRight:
        box = {x - w, y - metrics.tmAscent, x, y + metrics.tmDescent};
        break;
    case LabelAlign::TopLeft:
        box = {x, y, x + w, y + metrics.tmHeight};
        break;
    case LabelAlign::TopCenter:
        box = {x - w / 2, y, x + (w + 1) / 2, y + metrics.tmHeight};
        break;
    case LabelAlign::BaselineCenter:   // the turned caption: it reads upwards, its glyphs left of x
        box = {x - metrics.tmAscent, y - (w + 1) / 2, x + metrics.tmDescent, y + w / 2};
        break;
    }
    ::InflateRect(&box, 1, 1);
    return box;
}

// The pixels of a line as the platform draws it (first pixel drawn, last not), from a blank
// scratch surface of the layer's size, so that clipping at the layer's edges is the same.
class LineScratch {
public:
    LineScratch(int width, int height) : m_pen(PS_SOLID, 0, RGB(255, 255, 255))
    {
        m_surface.CreateDIB(nullptr, width, height);
    }

    // Calls mark(x, y) for every pixel of the line from `from` to `to`.
    void Draw(ChartPoint from, ChartPoint to, const std::function<void(int, int)>& mark)
    {
        const SIZE size = m_surface.GetSize();
        const size_t count = static_cast<size_t>(size.cx) * size.cy;
        DWORD* bits = m_surface.Bits();
        std::fill(bits, bits + count, 0u);
        {
            const CSelection pen(m_surface, m_pen);
            m_surface.MoveTo(from.x, from.y);
            m_surface.LineTo(to.x, to.y);
        }
        ::GdiFlush();
        for (size_t i = 0; i < count; ++i)
            if (bits[i] != 0)
                mark(static_cast<int>(i % size.cx), static_cast<int>(i / size.cx));
    }

private:
    CPen m_pen;
    CMemoryDC m_surface;
};

// The trace layer as the model's sample steps say it should be: the scroll and the fills applied
// to a plain pixel array, the segments drawn by the platform's line rule.
class ExpectedTrace {
public:
    ExpectedTrace(int width, int height, COLORREF back)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, back), m_lines(width, height)
    {
    }

    void Clear(COLORREF back) { std::fill(m_pixels.begin(), m_pixels.end(), back); }

    void Apply(const TraceStep& step, COLORREF trace, COLORREF back)
    {
        if (step.scroll) {
            const BlockMove& move = *step.scroll;
            const std::vector<COLORREF> before = m_pixels;
            for (int row = 0; row < move.height; ++row)
                for (int column = 0; column < move.width; ++column) {
                    const int sx = move.source.x + column, sy = move.source.y + row;
                    const int dx = move.destination.x + column, dy = move.destination.y + row;
                    if (Inside(sx, sy) && Inside(dx, dy))
                        At(dx, dy) = before[Index(sx, sy)];
                }
        }
        Fill(step.newStrip, back);
        m_lines.Draw(step.segmentFrom, step.segmentTo, [&](int x, int y) { At(x, y) = trace; });
        if (step.upperClip)
            Fill(*step.upperClip, back);
        if (step.lowerClip)
            Fill(*step.lowerClip, back);
    }

    ::testing::AssertionResult Matches(const PixelImage& layer) const
    {
        if (layer.width != m_width || layer.height != m_height)
            return ::testing::AssertionFailure() << "layer is " << layer.width << "x" << layer.height;
        Mismatches wrong("the trace layer");
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                wrong.Check(layer.At(x, y) == m_pixels[Index(x, y)], x, y, layer.At(x, y), m_pixels[Index(x, y)]);
        return wrong.Result();
    }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * m_width + x; }
    COLORREF& At(int x, int y) { return m_pixels[Index(x, y)]; }
    void Fill(const ChartRect& rect, COLORREF color)
    {
        for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_height); ++y)
            for (int x = std::max(rect.left, 0); x < std::min(rect.right, m_width); ++x)
                At(x, y) = color;
    }

    int m_width;
    int m_height;
    std::vector<COLORREF> m_pixels;
    LineScratch m_lines;
};

// Every backdrop pixel against the model's shapes: the frame outline and the dots in the frame
// colour, text in the frame colour on the background inside each label's box (and some of it in
// every box), background everywhere else.
::testing::AssertionResult BackdropMatches(const PixelImage& layer, const BackdropShapes& shapes, COLORREF back,
                                           COLORREF frame)
{
    std::vector<bool> onShape(layer.pixels.size(), false);
    auto mark = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < layer.width && y < layer.height)
            onShape[static_cast<size_t>(y) * layer.width + x] = true;
    };
    for (size_t i = 0; i + 1 < shapes.frame.size(); ++i) {   // axis-parallel lines, last pixel not drawn
        ChartPoint p = shapes.frame[i];
        const ChartPoint q = shapes.frame[i + 1];
        for (; !(p == q); p.x += (q.x > p.x) - (q.x < p.x), p.y += (q.y > p.y) - (q.y < p.y))
            mark(p.x, p.y);
    }
    for (const ChartPoint& dot : shapes.dots)
        mark(dot.x, dot.y);

    std::vector<RECT> boxes;
    for (const ChartLabel& label : shapes.labels)
        boxes.push_back(LabelBox(label));
    std::vector<int> textPixels(boxes.size(), 0);

    Mismatches wrong("the backdrop");
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            const COLORREF seen = layer.At(x, y);
            if (onShape[static_cast<size_t>(y) * layer.width + x]) {
                wrong.Check(seen == frame, x, y, seen, frame);
                continue;
            }
            bool inLabel = false;
            for (size_t b = 0; b < boxes.size(); ++b)
                if (Contains(boxes[b], x, y)) {
                    inLabel = true;
                    textPixels[b] += seen == frame;
                }
            wrong.Check(seen == back || (inLabel && seen == frame), x, y, seen, back);
        }
    ::testing::AssertionResult result = wrong.Result();
    for (size_t b = 0; b < boxes.size(); ++b) {
        // A label drawn later fills its own cell opaquely and may cover this one.
        bool covered = false;
        for (size_t later = b + 1; later < boxes.size(); ++later) {
            RECT overlap;
            covered = covered || ::IntersectRect(&overlap, &boxes[b], &boxes[later]);
        }
        if (textPixels[b] == 0 && !covered && !shapes.labels[b].text.empty())
            return ::testing::AssertionFailure() << "no text of label \"" << shapes.labels[b].text << "\" in its box";
    }
    return result;
}

// The window shows the OR of both layers, pixel by pixel.
::testing::AssertionResult WindowShowsLayersCombined(const PixelImage& window, const PixelImage& backdrop,
                                                     const PixelImage& trace)
{
    if (window.width != backdrop.width || window.height != backdrop.height)
        return ::testing::AssertionFailure() << "window " << window.width << "x" << window.height << ", layers "
                                             << backdrop.width << "x" << backdrop.height;
    Mismatches wrong("the window");
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const COLORREF expected = backdrop.At(x, y) | trace.At(x, y);
            wrong.Check(window.At(x, y) == expected, x, y, window.At(x, y), expected);
        }
    return wrong.Result();
}

// The chart's settings, applied in the order the monitor applies them.
struct ChartSetup {
    const char* name;
    int clientWidth;
    int clientHeight;
    bool configure;   // false: the defaults as they stand after Create
    double lower;
    double upper;
    int decimals;
    std::string caption;
    const char* title;
    COLORREF back;
    COLORREF frame;
    COLORREF trace;
};

// A channel's chart as the monitor sets it up, at the given client size.
ChartSetup ChannelSetup(const char* name, int channel, int clientWidth, int clientHeight)
{
    const ExpectedChannel& c = kExpectedChannels[channel];
    return {name, clientWidth, clientHeight, true, c.lower, c.upper, c.decimals, Windows1252(c.caption), c.title,
            c.back, c.frame, c.trace};
}

const ChartSetup kDefaultChart = {"Default", 300, 150, false, -10.0, 10.0, 3, "Y units", "Samples",
                                  0x00000000, 0x00FFFF00, 0x00FFFFFF};
const ChartSetup kTemperatureChart = ChannelSetup("Temperature", 0, 850, 75);
const ChartSetup kClamChart = ChannelSetup("Clam", 16, 195, 87);

// A chart on a host window with a setup, and the replica of its model.
class StripChartTest : public ::testing::Test {
protected:
    void Open(const ChartSetup& setup)
    {
        m_setup = setup;
        ASSERT_NE(m_host.GetSafeHwnd(), nullptr);
        const RECT rect = ChartRectFor(10, 10, setup.clientWidth, setup.clientHeight);
        ASSERT_TRUE(m_chart.Create(kChildStyle, rect, &m_host, 0));
        m_replica.ApplyLayout(ClientOf(m_chart));
        if (setup.configure) {
            m_chart.SetScale(setup.lower, setup.upper, setup.decimals);
            m_chart.SetValueCaption(setup.caption.c_str());
            m_chart.SetTitle(setup.title);
            m_chart.SetBackColor(setup.back);
            m_chart.SetFrameColor(setup.frame);
            m_chart.SetTraceColor(setup.trace);
            m_replica.ApplyScale(setup.lower, setup.upper, setup.decimals);
            m_replica.SetTitle(setup.title);
            m_replica.SetValueCaption(setup.caption);
        }
        m_replica.ApplyLeftMargin();
        m_trace.reset(new ExpectedTrace(setup.clientWidth, setup.clientHeight, setup.back));
    }

    // One sample to the chart and to the replica; checks the returned value.
    void Add(double value)
    {
        const double expectedResult = m_replica.PushSample(value);
        m_trace->Apply(m_replica.TakeTraceStep(), m_setup.trace, m_setup.back);
        const double result = m_chart.AddSample(value);
        EXPECT_TRUE(result == expectedResult || (std::isnan(result) && std::isnan(expectedResult)))
            << "AddSample(" << value << ") returned " << result;
    }

    PixelImage Backdrop() const { return CaptureMemoryDC(m_chart.BackdropDC()); }
    PixelImage Trace() const { return CaptureMemoryDC(m_chart.TraceDC()); }
    PixelImage Window()
    {
        m_chart.UpdateWindow();
        return CaptureClient(m_chart.GetSafeHwnd());
    }

    CChartHost& m_host = *g_host;
    CChartProbe m_chart;
    CReplicaModel m_replica;
    ChartSetup m_setup = kDefaultChart;
    std::unique_ptr<ExpectedTrace> m_trace;
};

// --- Window, class and layers -------------------------------------------------------------------

TEST_F(StripChartTest, ClientAreaIsTheRectangleLessTheBorderAndSizesBothLayers)
{
    const RECT rect = {10, 20, 316, 176};
    ASSERT_TRUE(m_chart.Create(kChildStyle, rect, &m_host, 7));
    EXPECT_EQ(::GetWindowLongA(m_chart.GetSafeHwnd(), GWL_EXSTYLE) & kChartExStyle, kChartExStyle);
    EXPECT_EQ(::GetDlgCtrlID(m_chart.GetSafeHwnd()), 7);
    RECT window = {};
    m_chart.GetWindowRect(&window);
    m_host.ScreenToClient(&window);
    EXPECT_EQ(window.left, 10);
    EXPECT_EQ(window.top, 20);
    EXPECT_EQ(window.right, 316);
    EXPECT_EQ(window.bottom, 176);

    RECT border = {0, 0, 0, 0};
    ::AdjustWindowRectEx(&border, kChildStyle, FALSE, kChartExStyle);
    ASSERT_LT(border.left, 0);   // the sunken border takes room on every side
    const ChartRect client = ClientOf(m_chart);
    EXPECT_EQ(client.right, 306 - (border.right - border.left));
    EXPECT_EQ(client.bottom, 156 - (border.bottom - border.top));
    for (const PixelImage& layer : {Backdrop(), Trace()}) {
        EXPECT_EQ(layer.width, client.right);
        EXPECT_EQ(layer.height, client.bottom);
    }
}

TEST_F(StripChartTest, ChartsShareOneWindowClassWithoutCursorBrushOrIcon)
{
    CStripChart second;
    ASSERT_TRUE(m_chart.Create(kChildStyle, {0, 0, 200, 100}, &m_host, 0));
    ASSERT_TRUE(second.Create(kChildStyle, {0, 120, 200, 220}, &m_host, 0));
    char first[256] = {};
    char other[256] = {};
    ASSERT_GT(::GetClassNameA(m_chart.GetSafeHwnd(), first, sizeof first), 0);
    ASSERT_GT(::GetClassNameA(second.GetSafeHwnd(), other, sizeof other), 0);
    EXPECT_STREQ(first, other);

    HWND hWnd = m_chart.GetSafeHwnd();
    EXPECT_EQ(::GetClassLongPtrA(hWnd, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(::GetClassLongPtrA(hWnd, GCLP_HCURSOR), 0u);
    EXPECT_EQ(::GetClassLongPtrA(hWnd, GCLP_HBRBACKGROUND), 0u);
    EXPECT_EQ(::GetClassLongPtrA(hWnd, GCLP_HICON), 0u);
}

TEST_F(StripChartTest, FailedCreateLeavesTheChartConstructed)
{
    const long before = GdiObjectsHere();
    {
        CChartProbe orphan;
        EXPECT_EQ(GdiObjectsHere(), before + 2);   // trace pen and background brush
        // A child window without a parent cannot be made.
        EXPECT_FALSE(orphan.Create(kChildStyle, {0, 0, 200, 100}, nullptr, 0));
        EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);
        EXPECT_EQ(orphan.BackdropDC(), nullptr);
        EXPECT_EQ(orphan.TraceDC(), nullptr);
        orphan.SetTitle("Orphan");
        EXPECT_EQ(orphan.AddSample(3.0), 0.0);
        EXPECT_EQ(orphan.AddSample(4.0), 3.0);
        EXPECT_EQ(GdiObjectsHere(), before + 2);
    }
    EXPECT_EQ(GdiObjectsHere(), before);
}

// --- Backdrop -----------------------------------------------------------------------------------

class StripChartBackdropTest : public StripChartTest, public ::testing::WithParamInterface<ChartSetup> {};

TEST_P(StripChartBackdropTest, BackdropHoldsTheModelsShapesAndTheWindowShowsIt)
{
    Open(GetParam());
    const PixelImage backdrop = Backdrop();
    const PixelImage trace = Trace();
    EXPECT_TRUE(BackdropMatches(backdrop, m_replica.Backdrop(), m_setup.back, m_setup.frame));
    EXPECT_TRUE(m_trace->Matches(trace));   // nothing but background yet
    EXPECT_TRUE(WindowShowsLayersCombined(Window(), backdrop, trace));
}

INSTANTIATE_TEST_SUITE_P(Setups, StripChartBackdropTest,
                         ::testing::Values(kDefaultChart, kTemperatureChart, kClamChart),
                         [](const ::testing::TestParamInfo<ChartSetup>& info) { return std::string(info.param.name); });

// --- Trace --------------------------------------------------------------------------------------

TEST_F(StripChartTest, TraceFollowsTheModelsStepsAndStaysInsideThePlot)
{
    Open(kDefaultChart);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> samples = {5.0, 2.0, 15.0, -20.0, 10.0, -10.0, 0.0, 9.99, -9.99,
                                   1e300, -1e300, inf, -inf, std::nan(""), 3.0};
    std::uint32_t seed = 12345;
    while (samples.size() < 90) {   // more than fit across, so the oldest part scrolls out
        seed = seed * 1103515245u + 12345u;
        samples.push_back(static_cast<double>((seed >> 8) % 2400) / 100.0 - 12.0);
    }

    const ChartRect plot = m_chart.Plot();
    for (size_t i = 0; i < samples.size(); ++i) {
        Add(samples[i]);
        const PixelImage trace = Trace();
        ASSERT_TRUE(m_trace->Matches(trace)) << "after sample " << i << " (" << samples[i] << ")";
        for (int y = 0; y < trace.height; ++y)
            for (int x = 0; x < trace.width; ++x)
                if (trace.At(x, y) != m_setup.back) {
                    ASSERT_LT(x, plot.right - 1) << "trace at column " << x << " after sample " << i;
                    ASSERT_GT(y, plot.top) << "trace on row " << y << " after sample " << i;
                    ASSERT_LE(y, plot.bottom) << "trace on row " << y << " after sample " << i;
                }
        if (i == 0) {   // 5.0 on the 300 x 150 chart: from (284, 68) up to, not including, (288, 39)
            EXPECT_EQ(trace.At(284, 68), m_setup.trace);
            EXPECT_EQ(trace.At(288, 39), m_setup.back);
        }
    }
}

TEST_F(StripChartTest, FlatTraceAtTheLowerBoundShowsOnTheBottomRowAtTheUpperBoundNowhere)
{
    Open(kDefaultChart);
    const ChartRect plot = m_chart.Plot();
    for (int i = 0; i < 5; ++i)
        Add(-10.0);
    PixelImage trace = Trace();
    EXPECT_TRUE(m_trace->Matches(trace));
    EXPECT_EQ(trace.At(plot.right - 6, plot.bottom), m_setup.trace);
    for (int i = 0; i < 5; ++i)
        Add(10.0);
    trace = Trace();
    EXPECT_TRUE(m_trace->Matches(trace));
    for (int x = plot.right - 10; x < plot.right; ++x)
        EXPECT_EQ(trace.At(x, plot.top), m_setup.back) << "column " << x;
}

// --- Composition --------------------------------------------------------------------------------

class StripChartCompositionTest : public StripChartTest, public ::testing::WithParamInterface<COLORREF> {};

TEST_P(StripChartCompositionTest, WindowShowsTheOrOfBackdropAndTrace)
{
    ChartSetup setup = kDefaultChart;
    setup.configure = true;
    setup.back = 0x000000FF;
    setup.frame = 0x00FFFF00;
    setup.trace = GetParam();
    Open(setup);
    for (int i = 0; i < 60; ++i)   // a zigzag across the dot rows
        Add(i % 2 ? 9.0 : -9.0);

    const PixelImage backdrop = Backdrop();
    const PixelImage trace = Trace();
    const PixelImage window = Window();
    EXPECT_TRUE(WindowShowsLayersCombined(window, backdrop, trace));

    int frameShown = 0;
    int traceOverFrame = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            if (backdrop.At(x, y) != setup.frame)
                continue;
            const bool traced = trace.At(x, y) == setup.trace;
            traceOverFrame += traced;
            frameShown += !traced && window.At(x, y) == 0x00FFFFFF;   // frame OR background: white
            if (traced) {
                EXPECT_EQ(window.At(x, y), setup.trace | setup.frame) << x << "," << y;
            }
        }
    EXPECT_GT(frameShown, 0);
    EXPECT_GT(traceOverFrame, 0);   // the zigzag crosses dots
}

INSTANTIATE_TEST_SUITE_P(TraceColors, StripChartCompositionTest, ::testing::Values(0x00FFFFFF, 0x00008000));

// --- Setters ------------------------------------------------------------------------------------

struct SetterCase {
    const char* name;
    std::function<void(CStripChart&, CReplicaModel&, ChartSetup&)> apply;
};

class StripChartSetterTest : public StripChartTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(StripChartSetterTest, SetterRedrawsTheBackdropClearsTheTraceAndTheNextSegmentStartsAtTheLastRow)
{
    Open(kDefaultChart);
    for (double v : {5.0, 2.0, 7.0, -3.0})
        Add(v);
    ASSERT_TRUE(m_trace->Matches(Trace()));

    GetParam().apply(m_chart, m_replica, m_setup);
    m_replica.ApplyLeftMargin();
    m_trace->Clear(m_setup.back);
    EXPECT_TRUE(BackdropMatches(Backdrop(), m_replica.Backdrop(), m_setup.back, m_setup.frame));
    EXPECT_TRUE(m_trace->Matches(Trace()));
    EXPECT_EQ(m_chart.PriorValue(), -3.0);

    Add(4.0);   // from the row of -3.0 under the current scale
    EXPECT_TRUE(m_trace->Matches(Trace()));
    EXPECT_TRUE(WindowShowsLayersCombined(Window(), Backdrop(), Trace()));
}

INSTANTIATE_TEST_SUITE_P(
    Setters, StripChartSetterTest,
    ::testing::Values(
        SetterCase{"Scale",
                   [](CStripChart& chart, CReplicaModel& replica, ChartSetup&) {
                       chart.SetScale(0.0, 50.0, 1);
                       replica.ApplyScale(0.0, 50.0, 1);
                   }},
        SetterCase{"Title",
                   [](CStripChart& chart, CReplicaModel& replica, ChartSetup&) {
                       chart.SetTitle("Dissolved Oxygen");
                       replica.SetTitle("Dissolved Oxygen");
                   }},
        SetterCase{"ValueCaption",
                   [](CStripChart& chart, CReplicaModel& replica, ChartSetup&) {
                       chart.SetValueCaption("Value(mg/L)");
                       replica.SetValueCaption("Value(mg/L)");
                   }},
        SetterCase{"BackColor",
                   [](CStripChart& chart, CReplicaModel&, ChartSetup& setup) {
                       chart.SetBackColor(0x00400000);
                       setup.back = 0x00400000;
                   }},
        SetterCase{"FrameColor",
                   [](CStripChart& chart, CReplicaModel&, ChartSetup& setup) {
                       chart.SetFrameColor(0x00786678);
                       setup.frame = 0x00786678;
                   }},
        SetterCase{"TraceColor",
                   [](CStripChart& chart, CReplicaModel&, ChartSetup& setup) {
                       chart.SetTraceColor(0x0000FF00);
                       setup.trace = 0x0000FF00;
                   }}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST_F(StripChartTest, SettingsAndSamplesBeforeCreateWaitForIt)
{
    const long before = GdiObjectsHere();
    m_chart.SetScale(0.0, 2500.0, 1);
    m_chart.SetTitle("Clam Sensor 1");
    m_chart.SetBackColor(0x00FF0000);
    m_chart.SetFrameColor(0x00FFC0C0);
    EXPECT_EQ(m_chart.AddSample(3.0), 0.0);
    EXPECT_EQ(m_chart.AddSample(4.0), 3.0);   // nothing drawn: the step from 0.0 is still to come
    EXPECT_EQ(m_chart.PriorValue(), 0.0);
    EXPECT_EQ(GdiObjectsHere(), before);   // no layers, no drawing objects left behind

    ChartSetup setup = kClamChart;
    setup.configure = false;   // already set above
    setup.title = "Clam Sensor 1";
    Open(setup);
    m_replica.ApplyScale(0.0, 2500.0, 1);
    m_replica.SetTitle("Clam Sensor 1");
    m_replica.ApplyLeftMargin();
    m_replica.PushSample(3.0);
    EXPECT_TRUE(BackdropMatches(Backdrop(), m_replica.Backdrop(), setup.back, setup.frame));
    m_replica.PushSample(4.0);
    Add(5.0);
    EXPECT_TRUE(m_trace->Matches(Trace()));
}

// --- Missing layers -----------------------------------------------------------------------------

// Takes every free graphics object handle of the process for as long as it lives.
class GdiHandleHog {
public:
    GdiHandleHog()
    {
        for (;;) {
            HPEN pen = ::CreatePen(PS_SOLID, 0, static_cast<COLORREF>(m_pens.size() & 0xFFFFFF));
            if (pen == nullptr)
                break;
            m_pens.push_back(pen);
        }
    }
    ~GdiHandleHog() { Release(); }
    bool ReleaseOne()
    {
        if (m_pens.empty())
            return false;
        ::DeleteObject(m_pens.back());
        m_pens.pop_back();
        return true;
    }
    void Release()
    {
        for (HPEN pen : m_pens)
            ::DeleteObject(pen);
        m_pens.clear();
    }
    size_t Taken() const { return m_pens.size(); }

private:
    std::vector<HPEN> m_pens;
};

TEST_F(StripChartTest, MissingLayersDrawNothingAndAreMadeAtTheNextRebuild)
{
    {
        GdiHandleHog hog;
        ASSERT_GT(hog.Taken(), 1000u);
        bool thrown = false;
        try {
            m_chart.Create(kChildStyle, ChartRectFor(10, 10, 300, 150), &m_host, 0);
        } catch (const CResourceException&) {
            thrown = true;   // not even the frame pen could be made
        }
        hog.Release();
        ASSERT_NE(m_chart.GetSafeHwnd(), nullptr);
        EXPECT_TRUE(thrown);
    }
    ASSERT_EQ(m_chart.BackdropDC(), nullptr);
    ASSERT_EQ(m_chart.TraceDC(), nullptr);

    HWND hWnd = m_chart.GetSafeHwnd();
    ::ValidateRect(hWnd, nullptr);
    EXPECT_EQ(m_chart.AddSample(5.0), 0.0);
    EXPECT_EQ(m_chart.PriorValue(), 0.0);
    EXPECT_TRUE(::GetUpdateRect(hWnd, nullptr, FALSE)) << "a repaint is still requested";
    const PixelImage bare = Window();
    ASSERT_FALSE(bare.Empty());
    EXPECT_EQ(std::count(bare.pixels.begin(), bare.pixels.end(), kDefaultChart.back),
              static_cast<long>(bare.pixels.size()));

    m_chart.SetTitle("Made");   // the next rebuild makes both layers
    ASSERT_NE(m_chart.BackdropDC(), nullptr);
    ASSERT_NE(m_chart.TraceDC(), nullptr);
    m_replica.ApplyLayout(ClientOf(m_chart));
    m_replica.SetTitle("Made");
    m_replica.ApplyLeftMargin();
    m_replica.PushSample(5.0);   // the undrawn sample: the next segment still starts at 0.0
    m_trace.reset(new ExpectedTrace(300, 150, m_setup.back));
    EXPECT_TRUE(BackdropMatches(Backdrop(), m_replica.Backdrop(), m_setup.back, m_setup.frame));
    Add(2.0);
    EXPECT_TRUE(m_trace->Matches(Trace()));
}

// A layer is made whole or not at all: a rebuild that gets a layer's surface but not its bitmap
// leaves the layer to the next rebuild, which then makes it whole.
TEST_F(StripChartTest, LayerWhoseBitmapCouldNotBeMadeIsMadeWholeByTheNextRebuild)
{
    {
        GdiHandleHog hog;
        ASSERT_GT(hog.Taken(), 1000u);
        EXPECT_THROW(m_chart.Create(kChildStyle, ChartRectFor(10, 10, 300, 150), &m_host, 0), CResourceException);
        ASSERT_NE(m_chart.GetSafeHwnd(), nullptr);
        // One more free handle for each rebuild: one of them gets the backdrop's surface and
        // finds no handle left for its bitmap.
        while (m_chart.TraceDC() == nullptr && hog.ReleaseOne()) {
            try {
                m_chart.SetTitle("Made");
            } catch (const CResourceException&) {
            }
        }
    }
    m_chart.SetTitle("Made");
    EXPECT_EQ(m_chart.BackdropSize().cx, 300);
    EXPECT_EQ(m_chart.BackdropSize().cy, 150);
    m_replica.ApplyLayout(ClientOf(m_chart));
    m_replica.SetTitle("Made");
    m_replica.ApplyLeftMargin();
    m_trace.reset(new ExpectedTrace(300, 150, m_setup.back));
    EXPECT_TRUE(BackdropMatches(Backdrop(), m_replica.Backdrop(), m_setup.back, m_setup.frame));
    Add(2.0);
    EXPECT_TRUE(m_trace->Matches(Trace()));
    EXPECT_TRUE(WindowShowsLayersCombined(Window(), Backdrop(), Trace()));
}

TEST_F(StripChartTest, LabelsWhoseFontCannotBeMadeAreLeftOut)
{
    Open(kDefaultChart);
    {
        // Hand back handles one by one until a rebuild gets its frame pen: none is left for the fonts.
        GdiHandleHog hog;
        bool rebuilt = false;
        while (!rebuilt && hog.ReleaseOne()) {
            try {
                m_chart.SetFrameColor(kDefaultChart.frame);
                rebuilt = true;
            } catch (const CResourceException&) {
            }
        }
        ASSERT_TRUE(rebuilt);
    }
    BackdropShapes unlabelled = m_replica.Backdrop();
    for (ChartLabel& label : unlabelled.labels)
        label.text.clear();
    EXPECT_TRUE(BackdropMatches(Backdrop(), unlabelled, m_setup.back, m_setup.frame));

    m_chart.SetFrameColor(kDefaultChart.frame);
    EXPECT_TRUE(BackdropMatches(Backdrop(), m_replica.Backdrop(), m_setup.back, m_setup.frame));
}

// --- Resources ----------------------------------------------------------------------------------

// However long a chart runs, with samples, paints and rebuilds, the process holds no more GDI
// objects than once it has painted; the process's own objects are counted, not the chart's
// view of them.
TEST_F(StripChartTest, SamplesPaintsAndRebuildsKeepTheNumberOfGraphicsObjects)
{
    Open(kTemperatureChart);
    Window();   // the first paint makes the composition
    const long painted = GdiObjectsHere();
    ASSERT_GT(painted, 0);
    for (int i = 0; i < 5000; ++i) {
        m_chart.AddSample(20.0 + 30.0 * std::sin(i / 7.0));
        m_chart.UpdateWindow();
        if (i % 25 == 0) {
            m_chart.SetTraceColor(i % 2 ? 0x00FFFFFF : 0x0000FFFF);
            m_chart.SetBackColor(i % 2 ? 0x00400000 : 0x00000040);
            m_chart.SetScale(-15.0, 50.0 + i % 3, 1);
        }
    }
    EXPECT_EQ(GdiObjectsHere(), painted);
    for (int i = 0; i < 500; ++i)   // each rebuild selects a pen and two fonts of its own
        m_chart.SetFrameColor(static_cast<COLORREF>(i));
    EXPECT_EQ(GdiObjectsHere(), painted);
    if (!SystemCountsGdiObjects())
        RecordProperty("wine_deviation", "GetGuiResources(GR_GDIOBJECTS) reports 0; the GDI handle table is counted");
}

TEST_F(StripChartTest, DestroyingAChartReleasesEverything)
{
    const long before = GdiObjectsHere();
    {
        CStripChart chart;
        ASSERT_TRUE(chart.Create(kChildStyle, {0, 0, 300, 80}, &m_host, 0));
        chart.AddSample(1.0);
        chart.UpdateWindow();
        // Pen and brush; the two layers and the composition, a surface and its bitmap each.
        EXPECT_EQ(GdiObjectsHere(), before + 8);
    }
    EXPECT_EQ(GdiObjectsHere(), before);
    {
        CStripChart neverCreated;
    }
    EXPECT_EQ(GdiObjectsHere(), before);
}

// --- A later size change ------------------------------------------------------------------------

// The window beyond the layers shows background, and the composition follows every size: what it
// held at another size never shows, and it is replaced, not added to.
TEST_F(StripChartTest, LaterSizeChangeShowsNoUndrawnArea)
{
    ChartSetup setup = kDefaultChart;
    setup.configure = true;
    setup.back = 0x00400000;
    Open(setup);
    for (double v : {5.0, 2.0, -3.0})
        Add(v);
    const PixelImage backdrop = Backdrop();
    const PixelImage trace = Trace();
    Window();
    const long held = GdiObjectsHere();

    auto resize = [&](int width, int height) {
        const RECT rect = ChartRectFor(10, 10, width, height);
        m_chart.SetWindowPos(nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
    };
    auto expectLayersOverBackground = [&] {
        const PixelImage window = Window();
        ASSERT_EQ(window.width, 420);
        Mismatches wrong("the window beyond the layers");
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x) {
                const bool onLayers = x < backdrop.width && y < backdrop.height;
                const COLORREF expected = onLayers ? (backdrop.At(x, y) | trace.At(x, y)) : setup.back;
                wrong.Check(window.At(x, y) == expected, x, y, window.At(x, y), expected);
            }
        EXPECT_TRUE(wrong.Result());
    };
    resize(420, 200);
    expectLayersOverBackground();
    EXPECT_EQ(GdiObjectsHere(), held);

    resize(60, 30);
    EXPECT_EQ(Window().width, ClientOf(m_chart).right);
    resize(420, 200);
    expectLayersOverBackground();
    EXPECT_EQ(GdiObjectsHere(), held);

    for (double v : {1.0, 30.0, -30.0})   // drawn under the new layout, clipped by the old layers
        m_chart.AddSample(v);
    m_chart.SetTitle("Resized");
    resize(60, 30);
    m_chart.AddSample(2.0);
    EXPECT_EQ(Window().width, ClientOf(m_chart).right);
}

// --- Screenshot ---------------------------------------------------------------------------------

TEST_F(StripChartTest, ConfiguredChartScreenshot)
{
    Open(kTemperatureChart);
    for (int i = 0; i < 48; ++i)
        Add(18.0 + 9.0 * std::sin(i / 5.0) + (i % 7 == 3 ? 6.0 : 0.0));
    const PixelImage window = Window();
    EXPECT_TRUE(m_trace->Matches(Trace()));
    EXPECT_TRUE(WindowShowsLayersCombined(window, Backdrop(), Trace()));
    EXPECT_FALSE(SaveBmp(window, "strip-chart.bmp").empty());
}

}  // namespace
