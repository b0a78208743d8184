// Chart set-up over the page placeholders, with a chart that records what it is asked to do.
#include "ExpectedChannels.h"
#include "TestWindows.h"
#include "chart/StripChart.h"
#include "ui/ChannelCharts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by argument-dependent lookup for RECT, which lives in the global namespace.
bool operator==(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != 0; }
// GoogleTest finds this by the same lookup and uses it to print rectangles in failure messages.
void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// One logged call: the index of the chart it was made on and the method's name.
struct Call {
    int chart;
    std::string what;
};

// Every call of every fake chart, in the order they were made.
std::vector<Call> g_calls;

// Takes the place of CStripChart, which the last test passes to the same CreateChannelCharts, so
// the method names and parameters here must stay usable by that set-up code. Each method logs its
// name in g_calls and keeps its arguments: tests of order read the log, tests of values read the
// members.
class FakeChart {
public:
    // Makes no window, but reports success so that the set-up goes on to configure the chart.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        Log("Create");
        m_style = style;
        m_rect = rect;
        m_parent = parent;
        m_id = id;
        return TRUE;
    }
    void SetScale(double lower, double upper, int decimals)
    {
        Log("SetScale");
        m_lower = lower;
        m_upper = upper;
        m_decimals = decimals;
    }
    void SetValueCaption(CString caption) { Log("SetValueCaption"); m_valueCaption = static_cast<LPCSTR>(caption); }
    void SetTitle(CString title) { Log("SetTitle"); m_title = static_cast<LPCSTR>(title); }
    void SetBackColor(COLORREF colour) { Log("SetBackColor"); m_back = colour; }
    void SetFrameColor(COLORREF colour) { Log("SetFrameColor"); m_frame = colour; }
    void SetTraceColor(COLORREF colour) { Log("SetTraceColor"); m_trace = colour; }

    int m_index = -1;
    DWORD m_style = 0;
    RECT m_rect = {};
    CWnd* m_parent = nullptr;
    // Starts at a value other than the expected 0, so that a 0 can only have come from Create.
    UINT m_id = 99;
    double m_lower = 0, m_upper = 0;
    int m_decimals = -1;
    std::string m_valueCaption, m_title;
    COLORREF m_back = 0, m_frame = 0, m_trace = 0;

private:
    void Log(const char* what) { g_calls.push_back({m_index, what}); }
};

// TRUE for WM_INITDIALOG lets the dialog set its default focus; FALSE for other messages leaves
// them to the dialog's own handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A page window from its template, hidden like the program's pages.
class PageWindow {
public:
    PageWindow(int templateId, HWND owner)
    {
        HWND page = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), owner,
                                         &PlainDialogProc, 0);
        m_wnd.Attach(page);
    }
    // The handle is detached first, so m_wnd no longer holds the window when it is destroyed.
    ~PageWindow() { ::DestroyWindow(m_wnd.Detach()); }
    CWnd& wnd() { return m_wnd; }

    // The placeholder's rectangle in the page's client coordinates.
    RECT PlaceOf(int id)
    {
        // GetWindowRect answers in screen coordinates. The mapping treats the RECT as two points,
        // its top left and bottom right corners, and moves both into the page.
        RECT rect = {};
        ::GetWindowRect(::GetDlgItem(m_wnd.m_hWnd, id), &rect);
        ::MapWindowPoints(nullptr, m_wnd.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

private:
    CWnd m_wnd;
};

class ChannelCharts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is global and outlives each test's fixture, so calls from an earlier test must
        // be dropped.
        g_calls.clear();
        for (int i = 0; i < kChannelCount; ++i)
            m_charts[i].m_index = i;
        // A failed assertion in SetUp keeps the test body from running on a page that was not
        // created.
        ASSERT_NE(nullptr, m_pageOne.wnd().m_hWnd);
        ASSERT_NE(nullptr, m_pageTwo.wnd().m_hWnd);
    }

    // The log expected when each listed chart gets its seven calls in this order before the next
    // chart gets its first.
    std::vector<Call> ConfiguredInOrder(const std::vector<int>& charts)
    {
        std::vector<Call> calls;
        for (int chart : charts)
            for (const char* what : {"Create", "SetScale", "SetValueCaption", "SetTitle", "SetBackColor",
                                     "SetFrameColor", "SetTraceColor"})
                calls.push_back({chart, what});
        return calls;
    }

    // Declared before the pages: they need its handle as their owner, and as members are destroyed
    // in reverse, they go before it does.
    TestParentWindow m_owner;
    PageWindow m_pageOne{130, m_owner.hwnd()};
    PageWindow m_pageTwo{131, m_owner.hwnd()};
    FakeChart m_charts[kChannelCount];
};

// Declared in the namespace of Call, where comparing and printing a vector of calls looks them up.
bool operator==(const Call& a, const Call& b) { return a.chart == b.chart && a.what == b.what; }
void PrintTo(const Call& c, std::ostream* os) { *os << c.chart << ":" << c.what; }

TEST_F(ChannelCharts, EachChartIsCreatedAndConfiguredBeforeTheNext)
{
    CreateChannelCharts(m_charts, m_pageOne.wnd(), m_pageTwo.wnd());
    std::vector<int> all;
    for (int i = 0; i < kChannelCount; ++i)
        all.push_back(i);
    // Comparing the whole log also catches extra, repeated and missing calls, not only a wrong
    // order.
    EXPECT_EQ(ConfiguredInOrder(all), g_calls);
}

TEST_F(ChannelCharts, ChartsCoverThePlaceholdersInReadingOrder)
{
    CreateChannelCharts(m_charts, m_pageOne.wnd(), m_pageTwo.wnd());
    for (int channel = 0; channel < kChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        const ExpectedChannel& expected = kExpectedChannels[channel];
        PageWindow& page = expected.page == 1 ? m_pageOne : m_pageTwo;
        const FakeChart& chart = m_charts[channel];
        EXPECT_EQ(&page.wnd(), chart.m_parent);
        // Both rectangles are in the client coordinates of the page, the system in which a child
        // window is placed.
        EXPECT_EQ(page.PlaceOf(expected.placeholder), chart.m_rect);
        EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE), chart.m_style);
        EXPECT_EQ(0u, chart.m_id);
    }
    // "Clam Sensor 10" stands on the larger placeholder 1016 (139 x 60 dialog units).
    RECT larger = {0, 0, 139, 60};
    ::MapDialogRect(m_pageOne.wnd().m_hWnd, &larger);
    // Dialog units depend on the dialog's font, so the expected size was first converted to this
    // page's pixels. Only the size is compared here; the loop has checked the position.
    EXPECT_EQ(larger.right, m_charts[16].m_rect.right - m_charts[16].m_rect.left);
    EXPECT_EQ(larger.bottom, m_charts[16].m_rect.bottom - m_charts[16].m_rect.top);
}

TEST_F(ChannelCharts, ChartsGetTheirScalesCaptionsAndColours)
{
    CreateChannelCharts(m_charts, m_pageOne.wnd(), m_pageTwo.wnd());
    for (int channel = 0; channel < kChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        const ExpectedChannel& expected = kExpectedChannels[channel];
        const FakeChart& chart = m_charts[channel];
        EXPECT_EQ(expected.title, chart.m_title);
        EXPECT_EQ(expected.lower, chart.m_lower);
        EXPECT_EQ(expected.upper, chart.m_upper);
        EXPECT_EQ(expected.decimals, chart.m_decimals);
        // The fake keeps the caption's raw bytes, so the expected text is converted to the same
        // code page before comparing.
        EXPECT_EQ(Windows1252(expected.caption), chart.m_valueCaption);
        EXPECT_EQ(expected.back, chart.m_back);
        EXPECT_EQ(expected.frame, chart.m_frame);
        EXPECT_EQ(expected.trace, chart.m_trace);
    }
    // The degree signs are single Windows-1252 bytes, not UTF-8.
    EXPECT_EQ(12u, m_charts[0].m_valueCaption.size());
    // In UTF-8 a degree sign is the two bytes C2 B0, so index 6 would hold C2 and the text would
    // be longer than 12 bytes.
    EXPECT_EQ('\xB0', m_charts[0].m_valueCaption[6]);
    EXPECT_EQ('\xB0', m_charts[0].m_valueCaption[9]);
}

// Page two's template as page one lacks placeholders 1014 to 1022: those clam charts are left
// alone and every other chart is set up as usual.
TEST_F(ChannelCharts, MissingPlaceholderSkipsOnlyItsChart)
{
    CreateChannelCharts(m_charts, m_pageTwo.wnd(), m_pageTwo.wnd());
    std::vector<int> created;
    // Only channels 0 to 13 may appear in the log: a chart without a placeholder gets no call at
    // all, not even Create.
    for (int i = 0; i < 14; ++i)
        created.push_back(i);
    EXPECT_EQ(ConfiguredInOrder(created), g_calls);
}

// The program's own charts: each a visible child window of its page, exactly over its placeholder.
TEST_F(ChannelCharts, StripChartsStandOverTheirPlaceholders)
{
    // Being local to the test, the charts are destroyed before the fixture's pages, their parents.
    CStripChart charts[kChannelCount];
    CreateChannelCharts(charts, m_pageOne.wnd(), m_pageTwo.wnd());
    for (int channel = 0; channel < kChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        const ExpectedChannel& expected = kExpectedChannels[channel];
        PageWindow& page = expected.page == 1 ? m_pageOne : m_pageTwo;
        HWND chart = charts[channel].m_hWnd;
        // Stops the test here, since the checks below need a window to ask.
        ASSERT_NE(nullptr, chart);
        EXPECT_EQ(page.wnd().m_hWnd, ::GetParent(chart));
        // Reads the style bit because IsWindowVisible also asks about the parents, and the page is
        // hidden.
        EXPECT_NE(0, ::GetWindowLongA(chart, GWL_STYLE) & WS_VISIBLE);
        RECT rect;
        ::GetWindowRect(chart, &rect);
        ::MapWindowPoints(nullptr, page.wnd().m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        // Mapped the way PlaceOf does it, so the two can be compared directly.
        EXPECT_EQ(page.PlaceOf(expected.placeholder), rect);
    }
}

}  // namespace
