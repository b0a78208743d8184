// The monitor program end to end: the real ClamMonitor.exe, driven through its real windows with
// real mouse and keyboard input, against the instrument simulator on COM1, judged by what the
// screen shows. Screenshots of every step go to the artifacts folder, one folder per test.
#include "ExpectedCharts.h"
#include "FileContent.h"
#include "HeldFile.h"
#include "MonitorProcess.h"
#include "NullModem.h"
#include "RealInput.h"
#include "ScreenImage.h"
#include "Simulator.h"
#include "TestWindows.h"
#include "TextMode.h"
#include "UnixScript.h"
#include "WinePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

constexpr int kTabsId = 1000;
constexpr int kRunStopId = 1010;
constexpr int kTestId = 1012;
constexpr int kQuitId = 1013;
constexpr int kExitId = 1014;

constexpr int kWaterCharts = 7;
constexpr int kClamCharts = 16;
constexpr int kFirstClamChannel = 7;
constexpr COLORREF kWhite = RGB(255, 255, 255);
// How long the end of the program may take. Under the scripts' window manager it takes a tenth of
// a second; on a display without one, Wine waits two seconds at each visible top-level window that
// it hides (the main window, then the visible page).
constexpr DWORD kEndMs = 8000;

// Every value inside its chart's scale, each clam value distinct from its neighbours' and from
// the eighth field (2000), which no chart shows: a channel fed from the wrong field lands on a
// wrong row.
const char kRecord[] =
    "T,21.5,55,8.2,-120.5,7.1,2.5,-1.25,2000,100,250,400,550,700,850,1000,1150,1300,1450,1600,1750,"
    "1900,2050,2200,2350";
const double kRecordFields[24] = {21.5, 55,   8.2,  -120.5, 7.1,  2.5,  -1.25, 2000,
                                  100,  250,  400,  550,    700,  850,  1000,  1150,
                                  1300, 1450, 1600, 1750,   1900, 2050, 2200,  2350};

const char kOpenError[] = "Cannot open Communication Port.Please\nquit the application & re-start your PC.";
const char kTimeoutWarning[] =
    "Timeout on getting Response.Please ensure that\nyou have connected the loop back plug to com1.";

// The value a chart receives for a field: decoded in single precision, widened exactly.
double Received(double field)
{
    return static_cast<double>(static_cast<float>(field));
}

POINT Centre(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string Text(HWND window)
{
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string Describe(const RECT& r)
{
    std::ostringstream out;
    out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
    return out.str();
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Where the tab container puts the current page: over the control, less its tab strip and edges.
RECT PagePlaceFor(const RECT& tabs)
{
    return {tabs.left + 3, tabs.top + 25, tabs.right - 4, tabs.bottom - 5};
}

// "test.txt", or a capture kept beside it: "test-YYYYMMDD-HHMMSS.txt", perhaps with a copy number.
bool IsCaptureName(const std::string& name)
{
    return std::regex_match(name, std::regex(R"(test(-\d{8}-\d{6}(-\d+)?)?\.txt)"));
}

class MonitorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string base = std::string(MONITOR_ARTIFACTS_DIR) + "/app_e2e";
        m_dir = base + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::CreateDirectoryA(WindowsPath(base).c_str(), nullptr);
        ::CreateDirectoryA(WindowsPath(m_dir).c_str(), nullptr);
        // The captures, kept ones too, and the screenshots of an earlier run.
        for (const std::string& name : NamesIn(WindowsPath(m_dir)))
            if (IsCaptureName(name) || name.rfind(".bmp") == name.size() - 4)
                ::DeleteFileA(WorkFile(name.c_str()).c_str());
    }

    std::string WorkFile(const char* name) const { return WindowsPath(m_dir + "/" + name); }

    // In the test's folder unless workDir (a Unix path) is given.
    void StartMonitor(const std::string& arguments = "", const std::string& workDir = "")
    {
        m_monitor = std::make_unique<MonitorProcess>(WindowsPath(workDir.empty() ? m_dir : workDir), arguments);
        ASSERT_TRUE(m_monitor->Started()) << m_monitor->Error();
        // Real input goes to whatever is on the screen: another monitor there would take it.
        const DWORD ours = m_monitor->ProcessId();
        for (HWND other = ::FindWindowA(nullptr, "Halcyra Research Inc."); other;
             other = ::FindWindowExA(nullptr, other, nullptr, "Halcyra Research Inc.")) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(other, &process);
            ASSERT_EQ(process, ours) << "another monitor program is on the display";
        }
    }

    HWND Main() const { return m_monitor->Main(); }
    // A control's rectangle in the main window's client coordinates.
    RECT RectInMain(HWND control) const
    {
        RECT r = WindowRect(control);
        ::MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    HWND Item(int id) const { return m_monitor->Item(id); }
    HWND PageOne() const { return m_monitor->Page(kClamCharts); }
    HWND PageTwo() const { return m_monitor->Page(kWaterCharts); }

    // The main window and what lies over it, for a reviewer of the run.
    void Shot(const char* what)
    {
        char name[80];
        std::snprintf(name, sizeof name, "%02d-%s.bmp", ++m_shots, what);
        ScreenImage::Capture(WindowRect(Main())).SaveBmp(WorkFile(name));
    }

    // A title-bar drag is carried out by the window manager, which follows the X server's pointer
    // rather than the system's input queue: the X pointer makes it. Empty, else what went wrong.
    std::string DragWithThePointer(POINT from, POINT to) const
    {
        std::ostringstream arguments;
        arguments << "drag " << m_dir << "/pointer.done " << from.x << " " << from.y << " " << to.x << " " << to.y;
        return RunUnixScript(std::string(MONITOR_SOURCE_DIR) + "/tests/app/pointer.sh", arguments.str(),
                             WorkFile("pointer.done"), "dragged");
    }

    // Each caller waits for what the click brings about.
    void Click(int id) { ClickWindow(Item(id)); }

    // Clicks a tab and waits until its page alone is visible and settled over the control (on a
    // display without a window manager, Wine takes two seconds to hide the other page) and the
    // screen has settled.
    void ClickTab(int index)
    {
        ClickAt(Centre(m_monitor->TabItemScreenRect(index)));
        const HWND page = index == 0 ? PageOne() : PageTwo();
        WaitUntil([&] { return m_monitor->SelectedTab() == index; }, 5000);
        WaitForSettledPage(page, 5000);
        m_monitor->WaitForSettledScreen();
    }

    bool OnlyVisiblePageIs(HWND page) const
    {
        for (HWND other : m_monitor->Pages())
            if ((::IsWindowVisible(other) != FALSE) != (other == page))
                return false;
        return true;
    }

    // A click on the main dialog's own background, which makes it the active window.
    void ActivateMain()
    {
        const RECT exitButton = WindowRect(Item(kExitId));
        ClickAt({Centre(exitButton).x, exitButton.bottom + 150});
        WaitUntil([&] { return ::GetForegroundWindow() == Main(); }, 2000);
    }

    // The main window, the tab control and a page as they stand at one moment.
    struct Placement {
        RECT main;
        RECT tabs;
        RECT page;
        bool onlyVisible;

        bool Placed() const { return onlyVisible && SameRect(page, PagePlaceFor(tabs)); }
        bool operator==(const Placement& other) const
        {
            return SameRect(main, other.main) && SameRect(tabs, other.tabs) && SameRect(page, other.page) &&
                   onlyVisible == other.onlyVisible;
        }
    };

    Placement PlacementOf(HWND page) const
    {
        return {WindowRect(Main()), WindowRect(Item(kTabsId)), WindowRect(page), OnlyVisiblePageIs(page)};
    }

    // Until page is the only visible page, over the tab control, and nothing has moved for a
    // while; the placement last seen. The window manager moves a window once more after Wine has
    // placed it (a maximised one from (-3, -3) to (0, 0), some 30 ms later) and the page follows
    // that move a few milliseconds after it, so a page over the control is not yet a page that
    // stays there.
    Placement WaitForSettledPage(HWND page, DWORD timeoutMs) const
    {
        constexpr DWORD kStillMs = 300;
        const DWORD start = ::GetTickCount();
        Placement last = PlacementOf(page);
        DWORD stillSince = start;
        while (::GetTickCount() - start < timeoutMs) {
            ::Sleep(10);
            const Placement now = PlacementOf(page);
            if (!(now == last) || !now.Placed())
                stillSince = ::GetTickCount();
            else if (::GetTickCount() - stillSince >= kStillMs)
                return now;
            last = now;
        }
        return last;
    }

    // Until the X server has the window where Wine has it: Wine takes a move as made at once, and
    // a window manager that has not yet let go of the window can still put it back where it was.
    // Empty, else what went wrong.
    std::string WaitForTheXWindowAt(HWND window, POINT at) const
    {
        const auto xid = reinterpret_cast<std::uintptr_t>(::GetPropA(window, "__wine_x11_whole_window"));
        std::ostringstream arguments;
        arguments << "at " << m_dir << "/xwindow.done " << xid << " " << at.x << " " << at.y;
        return RunUnixScript(std::string(MONITOR_SOURCE_DIR) + "/tests/app/xwindow.sh", arguments.str(),
                             WorkFile("xwindow.done"), "there");
    }

    // page is the only visible page, settled over the tab control; the placement it settled in.
    Placement ExpectOnlyVisiblePage(HWND page)
    {
        EXPECT_NE(page, nullptr);
        const Placement settled = WaitForSettledPage(page, 4000);
        EXPECT_TRUE(settled.onlyVisible);
        EXPECT_TRUE(SameRect(settled.page, PagePlaceFor(settled.tabs)))
            << "page at " << Describe(settled.page) << ", expected " << Describe(PagePlaceFor(settled.tabs));
        return settled;
    }

    static ScreenImage ReferenceOf(int channel, HWND chart)
    {
        const RECT r = WindowRect(chart);
        return ReferencePicture(ExpectedCharts()[channel], r.right - r.left, r.bottom - r.top);
    }

    // Every chart of the page, in reading order, shows exactly the backdrop that the chart code
    // draws for its channel: titles, captions, bound labels, colours, dots and frame.
    void ExpectBackdrops(HWND page, int firstChannel)
    {
        const std::vector<HWND> charts = MonitorProcess::Charts(page);
        std::vector<ScreenImage> shown;
        for (HWND chart : charts)
            shown.push_back(ScreenImage::CaptureClient(chart));
        for (size_t i = 0; i < charts.size(); ++i) {
            const ExpectedChart& expected = ExpectedCharts()[firstChannel + i];
            const ScreenImage reference = ReferenceOf(firstChannel + i, charts[i]);
            ASSERT_EQ(shown[i].Width(), reference.Width()) << expected.title;
            ASSERT_EQ(shown[i].Height(), reference.Height()) << expected.title;
            const std::vector<POINT> differences = Differences(shown[i], reference);
            if (!differences.empty()) {
                shown[i].SaveBmp(WorkFile((std::string("shown-") + expected.title + ".bmp").c_str()));
                reference.SaveBmp(WorkFile((std::string("expected-") + expected.title + ".bmp").c_str()));
            }
            EXPECT_TRUE(differences.empty()) << "chart " << i << " of the page is not \"" << expected.title << "\": "
                                             << differences.size() << " pixels differ, the first at ("
                                             << differences.front().x << ", " << differences.front().y << ")";
        }
    }

    // What the refresh drew on each chart of the page beyond its backdrop.
    std::vector<std::vector<POINT>> Traces(HWND page, int firstChannel)
    {
        const std::vector<HWND> charts = MonitorProcess::Charts(page);
        std::vector<ScreenImage> shown;
        for (HWND chart : charts)
            shown.push_back(ScreenImage::CaptureClient(chart));
        std::vector<std::vector<POINT>> traces;
        for (size_t i = 0; i < charts.size(); ++i)
            traces.push_back(
                Differences(shown[i], ReferenceOf(firstChannel + i, charts[i])));
        return traces;
    }

    // Each chart of the page holds one flat white trace on the row of value that ends at the
    // plot's newest pixel; returns the number of samples it shows (0 when a chart breaks the rule).
    std::vector<int> FlatTraceLengths(HWND page, int firstChannel, double value)
    {
        const std::vector<HWND> charts = MonitorProcess::Charts(page);
        const std::vector<std::vector<POINT>> traces = Traces(page, firstChannel);
        std::vector<int> samples;
        for (size_t i = 0; i < charts.size(); ++i) {
            const ExpectedChart& expected = ExpectedCharts()[firstChannel + i];
            const ScreenImage shown = ScreenImage::CaptureClient(charts[i]);
            const PlotGeometry plot = PlotOf(expected, shown.Width(), shown.Height());
            const int row = RowOf(expected, shown.Width(), shown.Height(), value);
            const std::vector<POINT>& trace = traces[i];
            int oldest = plot.right - 2;
            bool flat = !trace.empty();
            for (const POINT& p : trace) {
                flat = flat && p.y == row && p.x <= plot.right - 3 && shown.At(p.x, p.y) == kWhite;
                oldest = std::min(oldest, static_cast<int>(p.x));
            }
            const int length = plot.right - 2 - oldest;
            flat = flat && static_cast<int>(trace.size()) == length && length % 4 == 0;
            EXPECT_TRUE(flat) << "\"" << expected.title << "\": not one flat trace on row " << row << " ending at column "
                              << plot.right - 3 << " (" << trace.size() << " pixels drawn)";
            samples.push_back(flat ? length / 4 : 0);
        }
        return samples;
    }

    // Where the newest sample of each chart of the page is not fields[entry] twice in a row
    // (columns R - 6 to R - 3 holding exactly one white pixel each, on the row that the chart
    // arithmetic gives); empty when every chart shows it.
    std::string NewestSamplesMismatch(HWND page, int firstChannel, const std::vector<int>& entries)
    {
        const std::vector<HWND> charts = MonitorProcess::Charts(page);
        const std::vector<std::vector<POINT>> traces = Traces(page, firstChannel);
        if (charts.size() != entries.size())
            return std::to_string(charts.size()) + " charts on the page";
        std::ostringstream mismatch;
        for (size_t i = 0; i < charts.size(); ++i) {
            const ExpectedChart& expected = ExpectedCharts()[firstChannel + i];
            const ScreenImage shown = ScreenImage::CaptureClient(charts[i]);
            const PlotGeometry plot = PlotOf(expected, shown.Width(), shown.Height());
            const double value = Received(kRecordFields[entries[i]]);
            const int row = RowOf(expected, shown.Width(), shown.Height(), value);
            for (int x = plot.right - 6; x <= plot.right - 3; ++x) {
                std::vector<int> rows;
                for (const POINT& p : traces[i])
                    if (p.x == x)
                        rows.push_back(p.y);
                if (!(rows.size() == 1 && rows[0] == row && shown.At(x, row) == kWhite))
                    mismatch << "\"" << expected.title << "\" column " << x << ": expected the value " << value
                             << " on row " << row << ", found " << rows.size() << " trace pixels, the first on row "
                             << (rows.empty() ? -1 : rows[0]) << "\n";
            }
        }
        return mismatch.str();
    }

    // "Test" up to the simulator having received the start command.
    void StartAcquisition(const Simulator& simulator)
    {
        Click(kTestId);
        const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(opened.found) << "no \"opened port\" box";
        ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
        ASSERT_TRUE(simulator.WaitForLog("received 'A'", 5000)) << simulator.Log();
    }

    std::string m_dir;
    std::unique_ptr<MonitorProcess> m_monitor;
    int m_shots = 0;
};

// Every line the program has received, and only whole lines: the capture on disk while it runs.
std::string CompleteLines(const std::string& bytes)
{
    return bytes.substr(0, bytes.rfind('\n') + 1);
}

// Whether the C runtime itself hands a text-mode stream's line to the system at its line feed, as
// Wine's does and Windows's does not.
bool RuntimeWritesOutEachLine()
{
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    ::GetTempPathA(sizeof folder, folder);
    ::GetTempFileNameA(folder, "lf", 0, path);
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    std::putc('x', file);
    std::putc('\n', file);
    const bool written = !ReadWholeFile(path).empty();
    std::fclose(file);
    ::DeleteFileA(path);
    return written;
}

TEST_F(MonitorEndToEnd, StartsCentredOnTab2WithTheWaterQualityCharts)
{
    StartMonitor();
    std::cout << "start to main window shown: " << m_monitor->StartToShownMs() << " ms" << std::endl;
    RecordProperty("StartToShownMs", static_cast<int>(m_monitor->StartToShownMs()));
    Shot("start");

    EXPECT_EQ(Text(Main()), "Halcyra Research Inc.");
    EXPECT_EQ(Text(Item(kRunStopId)), "RunStop");
    EXPECT_EQ(Text(Item(kTestId)), "Test");
    EXPECT_EQ(Text(Item(kQuitId)), "Quit");
    EXPECT_EQ(Text(Item(kExitId)), "Exit");

    RECT work = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const RECT main = WindowRect(Main());
    EXPECT_LE(std::abs((main.left + main.right) - (work.left + work.right)), 1) << Describe(main);
    EXPECT_LE(std::abs((main.top + main.bottom) - (work.top + work.bottom)), 1) << Describe(main);

    ASSERT_EQ(m_monitor->TabCount(), 2);
    EXPECT_EQ(m_monitor->TabText(0), "Tab 1");
    EXPECT_EQ(m_monitor->TabText(1), "Tab 2");
    EXPECT_EQ(m_monitor->SelectedTab(), 1);
    ASSERT_EQ(m_monitor->Pages().size(), 2u);
    ExpectOnlyVisiblePage(PageTwo());

    // Seven full-width strips, one above the other.
    const std::vector<HWND> charts = MonitorProcess::Charts(PageTwo());
    ASSERT_EQ(charts.size(), static_cast<size_t>(kWaterCharts));
    for (size_t i = 1; i < charts.size(); ++i) {
        EXPECT_GT(WindowRect(charts[i]).top, WindowRect(charts[i - 1]).bottom - 2);
        EXPECT_LE(std::abs(WindowRect(charts[i]).left - WindowRect(charts[0]).left), 2);
    }
    ExpectBackdrops(PageTwo(), 0);
}

TEST_F(MonitorEndToEnd, TabsSwitchPagesAndPagesFollowTheWindow)
{
    StartMonitor();
    ClickTab(0);
    EXPECT_EQ(m_monitor->SelectedTab(), 0);
    ExpectOnlyVisiblePage(PageOne());
    Shot("tab1");

    // Sixteen clam charts in four rows of four.
    const std::vector<HWND> charts = MonitorProcess::Charts(PageOne());
    ASSERT_EQ(charts.size(), static_cast<size_t>(kClamCharts));
    for (int rowIndex = 0; rowIndex < 4; ++rowIndex)
        for (int column = 1; column < 4; ++column) {
            const RECT here = WindowRect(charts[4 * rowIndex + column]);
            const RECT left = WindowRect(charts[4 * rowIndex + column - 1]);
            EXPECT_GT(here.left, left.right - 2);
            EXPECT_LT(std::abs(here.top - left.top), 10);
            if (rowIndex > 0) {
                EXPECT_GT(here.top, WindowRect(charts[4 * (rowIndex - 1) + column]).bottom - 2);
            }
        }
    // "Clam Sensor 10" stands on the larger placeholder.
    const RECT ten = WindowRect(charts[9]);
    const RECT nine = WindowRect(charts[8]);
    EXPECT_GT(ten.right - ten.left, nine.right - nine.left);
    EXPECT_GT(ten.bottom - ten.top, nine.bottom - nine.top);
    ExpectBackdrops(PageOne(), kFirstClamChannel);

    // The selected tab clicked again: its page is shown afresh over the control, wherever it had
    // gone and even when it had been hidden (Enter and Escape on the page hide it). The page is
    // hidden before it is moved: a visible page that the click hides and shows elsewhere can come
    // back where it was, as Wine asks for the new place before the window manager has let go of
    // the hidden window. It keeps its size, as Wine gives the window manager a fixed size for a
    // window without a sizing border and the window manager can put that size back (a full-size
    // page at the top left would take every click meant for the tabs and the title bar), and goes
    // below the tab strip, clear of what the next steps click. The click comes once the X server
    // has the page there too.
    const RECT placed = WindowRect(PageOne());
    const POINT elsewhere = {placed.left + 40, placed.top + 60};
    ::ShowWindow(PageOne(), SW_HIDE);
    ::SetWindowPos(PageOne(), nullptr, elsewhere.x, elsewhere.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(WaitForTheXWindowAt(PageOne(), elsewhere), "");
    ASSERT_FALSE(::IsWindowVisible(PageOne()));
    ASSERT_EQ(WindowRect(PageOne()).left, elsewhere.x);
    ASSERT_EQ(WindowRect(PageOne()).top, elsewhere.y);
    ClickTab(0);
    ExpectOnlyVisiblePage(PageOne());

    // A click on the tab strip beside the tabs changes nothing. A click on the page after it makes
    // the page the active window, the sign that the program has handled the first one.
    ActivateMain();
    ASSERT_EQ(::GetForegroundWindow(), Main());
    const RECT tab2 = m_monitor->TabItemScreenRect(1);
    ClickAt({tab2.right + 100, Centre(tab2).y});
    ClickWindow(PageOne());
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == PageOne(); }, 3000));
    EXPECT_EQ(m_monitor->SelectedTab(), 0);
    ExpectOnlyVisiblePage(PageOne());
    ActivateMain();

    // Dragging the title bar moves the page by the same amount, still over the tab control.
    const RECT before = WindowRect(Main());
    const RECT pageBefore = WindowRect(PageOne());
    const POINT grip = {before.left + 200, before.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2};
    ASSERT_EQ(DragWithThePointer(grip, {grip.x - 60, grip.y + 40}), "");
    EXPECT_TRUE(WaitUntil([&] { return WindowRect(Main()).left == before.left - 60; }, 3000))
        << "the window stands at " << WindowRect(Main()).left << " after a drag from " << before.left;
    const Placement moved = ExpectOnlyVisiblePage(PageOne());
    const RECT after = moved.main;
    const RECT pageAfter = moved.page;
    EXPECT_EQ(after.top, before.top + 40);
    EXPECT_EQ(pageAfter.left - pageBefore.left, after.left - before.left);
    EXPECT_EQ(pageAfter.top - pageBefore.top, after.top - before.top);
    m_monitor->WaitForSettledScreen();
    Shot("moved");

    ClickTab(1);
    EXPECT_EQ(m_monitor->SelectedTab(), 1);
    ExpectOnlyVisiblePage(PageTwo());
    Shot("tab2-after-move");

    // Maximised: the controls keep their places in the dialog and the page follows the tab control.
    // Only the window geometry is looked at: without a window manager, Wine maximises the window
    // in its own books but leaves its picture on the X display where it was.
    const RECT tabsInDialog = RectInMain(Item(kTabsId));
    const RECT exitInDialog = RectInMain(Item(kExitId));
    ::PostMessageA(Main(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsZoomed(Main()) != FALSE; }, 3000));
    ExpectOnlyVisiblePage(PageTwo());
    EXPECT_TRUE(SameRect(RectInMain(Item(kTabsId)), tabsInDialog));
    EXPECT_TRUE(SameRect(RectInMain(Item(kExitId)), exitInDialog));
}

TEST_F(MonitorEndToEnd, RefreshBeforeTestRunsEveryTraceFlatAtZeroAndEscapeEnds)
{
    StartMonitor();
    const DWORD started = ::GetTickCount();
    Click(kRunStopId);
    // Four samples drawn on the first chart: a flat trace, four pixels a sample.
    ASSERT_TRUE(WaitUntil([&] { return Traces(PageTwo(), 0)[0].size() >= 4 * 4; }, 5000));
    const DWORD ran = ::GetTickCount() - started;
    Click(kRunStopId);
    // Stopped once two looks more than a tick apart agree.
    m_monitor->WaitForSettledScreen(600);
    Shot("flat-tab2");
    const std::vector<int> water = FlatTraceLengths(PageTwo(), 0, 0.0);
    ASSERT_FALSE(water.empty());
    // One tick every 500 ms while it ran, give or take the clicks' own delay.
    EXPECT_NEAR(water[0], ran / 500.0, 1.5) << "refresh ran for about " << ran << " ms";
    for (int samples : water)
        EXPECT_EQ(samples, water[0]) << "every chart gets one sample per tick";

    // Stopped: nothing moves any more.
    const ScreenImage stopped = ScreenImage::CaptureClient(MonitorProcess::Charts(PageTwo())[0]);
    ::Sleep(1200);
    EXPECT_TRUE(Differences(ScreenImage::CaptureClient(MonitorProcess::Charts(PageTwo())[0]), stopped).empty());

    // The hidden page's charts were fed as well; 0.0 is their lower bound.
    ClickTab(0);
    Shot("flat-tab1");
    for (int samples : FlatTraceLengths(PageOne(), kFirstClamChannel, 0.0))
        EXPECT_EQ(samples, water[0]);

    // Escape while the refresh runs ends the program.
    const size_t drawn = Traces(PageOne(), kFirstClamChannel)[0].size();
    Click(kRunStopId);
    EXPECT_TRUE(WaitUntil([&] { return Traces(PageOne(), kFirstClamChannel)[0].size() > drawn; }, 3000))
        << "the refresh runs again";
    ActivateMain();
    const DWORD start = ::GetTickCount();
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs)) << "Escape did not end the program";
    std::cout << "Escape to end of process: " << ::GetTickCount() - start << " ms" << std::endl;
}

TEST_F(MonitorEndToEnd, TestWithoutAPortShowsTheOpenError)
{
    AbsentPorts absent;
    ASSERT_TRUE(absent.Ready()) << absent.Error();
    StartMonitor();
    Click(kTestId);
    const MessageBoxInfo box = m_monitor->WaitForBox("Error", 5000);
    ASSERT_TRUE(box.found);
    Shot("open-error");
    EXPECT_EQ(box.text, kOpenError);
    EXPECT_EQ(box.icon, MessageBoxIcon::Error);
    EXPECT_EQ(box.owner, Main());
    EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
    EXPECT_TRUE(MonitorProcess::PressOk(box.box));
    EXPECT_EQ(::GetFileAttributesA(WorkFile("test.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    Click(kExitId);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
}

TEST_F(MonitorEndToEnd, AcquisitionFeedsTheChartsAndQuitCompletesTheCapture)
{
    Simulator simulator(m_dir, std::string("--period 100 --record ") + kRecord);
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    StartMonitor();

    Click(kTestId);
    const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
    ASSERT_TRUE(opened.found) << "no \"opened port\" box";
    Shot("opened-port");
    EXPECT_EQ(opened.text, "opened port");
    EXPECT_EQ(opened.icon, MessageBoxIcon::None);
    EXPECT_EQ(opened.owner, Main());
    EXPECT_EQ(opened.buttonIds, std::vector<int>{IDOK});
    ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
    ASSERT_TRUE(simulator.WaitForLog("received 'A'", 5000)) << simulator.Log();
    ASSERT_TRUE(WaitUntil([&] { return simulator.Sent().find('\n') != std::string::npos; }, 3000));

    // The record drawn twice in a row; the record never changes, so the newest samples stay it
    // whether or not a tick comes between the second click and the looks.
    Click(kRunStopId);
    const std::vector<int> waterEntries = {0, 1, 2, 3, 4, 5, 6};
    WaitUntil([&] { return NewestSamplesMismatch(PageTwo(), 0, waterEntries).empty(); }, 5000);
    Click(kRunStopId);
    Shot("record-tab2");
    EXPECT_EQ(NewestSamplesMismatch(PageTwo(), 0, waterEntries), "");
    ClickTab(0);
    Shot("record-tab1");
    EXPECT_EQ(NewestSamplesMismatch(PageOne(), kFirstClamChannel,
                                    {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}),
              "");

    // A quiet line, so that every record sent has arrived before "Quit".
    ASSERT_TRUE(simulator.Control("stop"));
    ASSERT_TRUE(simulator.WaitForLog("streaming stopped", 3000)) << simulator.Log();
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(WorkFile("test.txt")) == AsTextMode(simulator.Sent()); }, 3000))
        << "the capture holds every record sent";
    Click(kQuitId);
    const MessageBoxInfo timeout = m_monitor->WaitForBox("Timeout", 12000);
    ASSERT_TRUE(timeout.found) << "no timeout warning after \"Quit\"";
    Shot("timeout");
    EXPECT_EQ(timeout.text, kTimeoutWarning);
    EXPECT_EQ(timeout.icon, MessageBoxIcon::Warning);
    EXPECT_EQ(timeout.owner, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(Main())) << "the reader's warning must leave the main window usable";
    EXPECT_TRUE(simulator.WaitForLog("received 'Q'", 3000)) << simulator.Log();
    EXPECT_TRUE(MonitorProcess::PressOk(timeout.box));

    const std::string capture = ReadWholeFile(WorkFile("test.txt"));
    const std::string sent = simulator.Sent();
    EXPECT_FALSE(sent.empty());
    EXPECT_TRUE(capture == AsTextMode(sent)) << "capture of " << capture.size() << " bytes, " << sent.size()
                                             << " bytes sent (" << AsTextMode(sent).size() << " in text mode)";

    Click(kExitId);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
}

TEST_F(MonitorEndToEnd, ExitDuringAnAcquisitionEndsAtOnceWithoutStoppingTheInstrument)
{
    Simulator simulator(m_dir, "--period 100 --seed 7");
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    StartMonitor();
    Click(kTestId);
    const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
    ASSERT_TRUE(opened.found);
    ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
    ASSERT_TRUE(simulator.WaitForLog("received 'A'", 5000)) << simulator.Log();
    Click(kRunStopId);
    EXPECT_TRUE(WaitUntil([&] { return Traces(PageTwo(), 0)[0].size() >= 3 * 4; }, 5000)) << "the charts run";
    Shot("running");

    const DWORD start = ::GetTickCount();
    Click(kExitId);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs)) << "Exit did not end the program";
    std::cout << "Exit to end of process: " << ::GetTickCount() - start << " ms" << std::endl;
    ASSERT_TRUE(simulator.ReadUpToNow(3000)) << simulator.Log();
    EXPECT_EQ(simulator.Log().find("received 'Q'"), std::string::npos) << simulator.Log();

    // What the program had received is on disk, unmixed: the beginning of what was sent.
    const std::string capture = ReadWholeFile(WorkFile("test.txt"));
    EXPECT_FALSE(capture.empty());
    EXPECT_EQ(AsTextMode(simulator.Sent()).compare(0, capture.size(), capture), 0);
}

// "Exit" while the reader waits on a silent line: no stop command goes out, and the process
// lingers after its window has gone only until the reader's pending read has timed out.
TEST_F(MonitorEndToEnd, ExitOnASilentLineLingersAtMostOneReadTimeout)
{
    constexpr DWORD kReadTimeoutMs = 5000;
    Simulator simulator(m_dir, "--mode silence");
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    StartMonitor();
    Click(kTestId);
    const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
    ASSERT_TRUE(opened.found);
    ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
    ASSERT_TRUE(simulator.WaitForLog("received 'A'", 5000)) << simulator.Log();

    const DWORD start = ::GetTickCount();
    Click(kExitId);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(Main()); }, kEndMs)) << "the main window did not go";
    const DWORD gone = ::GetTickCount();
    EXPECT_TRUE(m_monitor->WaitForExit(kReadTimeoutMs + 2000)) << "the process outlived the reader's read";
    const DWORD ended = ::GetTickCount();
    std::cout << "Exit on a silent line: window gone after " << gone - start << " ms, process ended "
              << ended - gone << " ms later" << std::endl;
    RecordProperty("ExitToWindowGoneMs", static_cast<int>(gone - start));
    RecordProperty("WindowGoneToProcessEndMs", static_cast<int>(ended - gone));
    ASSERT_TRUE(simulator.ReadUpToNow(3000)) << simulator.Log();
    EXPECT_EQ(simulator.Log().find("received 'Q'"), std::string::npos) << simulator.Log();
    EXPECT_NE(::GetFileAttributesA(WorkFile("test.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadWholeFile(WorkFile("test.txt")), "") << "nothing was received";
}

// The program killed during an acquisition, after a known record and an unfinished line: the capture
// holds every complete line it had received, each in the file since its line feed; only the
// unfinished line is lost.
TEST_F(MonitorEndToEnd, KilledDuringAnAcquisitionTheCaptureHoldsEveryCompleteLine)
{
    if (RuntimeWritesOutEachLine()) {
        const char deviation[] = "the C runtime writes each line of a text file out at its line feed, so this test "
                                 "passes without the program's own flush (the acquisition's native tests pin it)";
        std::cout << "known Wine deviation: " << deviation << std::endl;
        RecordProperty("wine_deviation_line_written_at_line_feed", deviation);
    }
    Simulator simulator(m_dir, "--period 300 --seed 5");
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    StartMonitor();
    StartAcquisition(simulator);
    ASSERT_TRUE(WaitUntil([&] {
        const std::string sent = simulator.Sent();
        return std::count(sent.begin(), sent.end(), '\n') >= 4;
    }, 5000));
    // The next record goes without its line feed; the stream stops before the one after it.
    ASSERT_TRUE(simulator.Control("nolf"));
    ASSERT_TRUE(WaitUntil([&] { return simulator.Sent().back() != '\n'; }, 3000)) << simulator.Log();
    ASSERT_TRUE(simulator.Control("stop"));
    ASSERT_TRUE(simulator.WaitForLog("streaming stopped", 3000)) << simulator.Log();
    const std::string sent = simulator.Sent();
    ASSERT_NE(sent.back(), '\n');
    const std::string complete = AsTextMode(CompleteLines(sent));

    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(WorkFile("test.txt")) == complete; }, 3000))
        << "the complete lines are on disk while the program runs";
    ASSERT_TRUE(simulator.SentAllTaken(3000)) << "the unfinished line did not reach the program";
    ASSERT_TRUE(::TerminateProcess(m_monitor->Process(), 9));
    ASSERT_TRUE(m_monitor->WaitForExit(5000));
    const std::string capture = ReadWholeFile(WorkFile("test.txt"));
    EXPECT_TRUE(capture == complete) << "capture of " << capture.size() << " bytes, " << complete.size()
                                     << " in the complete lines sent";
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Two acquisitions, each ended by "Quit" on a quiet line: the first one's capture is kept, byte for
// byte, under the name of its last write, and "test.txt" holds the second one's alone.
TEST_F(MonitorEndToEnd, ASecondAcquisitionKeepsTheFirstCaptureBesideTheNewOne)
{
    Simulator simulator(m_dir, "--period 100 --seed 3");
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    StartMonitor();
    std::string firstSent;
    for (int acquisition = 1; acquisition <= 2; ++acquisition) {
        SCOPED_TRACE("acquisition " + std::to_string(acquisition));
        const std::size_t startsBefore = Occurrences(simulator.Log(), "received 'A'");
        Click(kTestId);
        const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(opened.found) << "no \"opened port\" box";
        ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(simulator.Log(), "received 'A'") > startsBefore; }, 5000))
            << simulator.Log();
        const std::size_t linesBefore = Occurrences(simulator.Sent(), "\n");
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(simulator.Sent(), "\n") >= linesBefore + 3; }, 5000));

        const std::size_t stopsBefore = Occurrences(simulator.Log(), "streaming stopped");
        ASSERT_TRUE(simulator.Control("stop"));
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(simulator.Log(), "streaming stopped") > stopsBefore; }, 3000));
        const std::string sent = simulator.Sent().substr(firstSent.size());
        ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(WorkFile("test.txt")) == AsTextMode(sent); }, 3000))
            << "the capture holds every record of this acquisition";
        Click(kQuitId);
        const MessageBoxInfo timeout = m_monitor->WaitForBox("Timeout", 12000);
        ASSERT_TRUE(timeout.found) << "no timeout warning after \"Quit\"";
        ASSERT_TRUE(MonitorProcess::PressOk(timeout.box));
        if (acquisition == 1)
            firstSent = sent;
    }
    Shot("second-quit");

    std::vector<std::string> kept;
    for (const std::string& name : NamesIn(WindowsPath(m_dir)))
        if (IsCaptureName(name) && name != "test.txt")
            kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u) << "one kept capture";
    EXPECT_TRUE(ReadWholeFile(WorkFile(kept[0].c_str())) == AsTextMode(firstSent)) << kept[0];
    EXPECT_TRUE(ReadWholeFile(WorkFile("test.txt")) == AsTextMode(simulator.Sent().substr(firstSent.size())));

    Click(kExitId);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
}

// While it lives, a folder in which nothing can be renamed, created or removed, root's programs
// included; its files can still be written and emptied. Ready() false when the file system or
// the machine cannot make one.
class ImmutableFolder
{
public:
    ImmutableFolder(const std::string& dir, const std::string& done) : m_dir(dir), m_done(done)
    {
        m_error = Run("set", "set");
    }
    ~ImmutableFolder()
    {
        if (m_error.empty())
            Run("clear", "cleared");
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    std::string Run(const char* command, const char* expected) const
    {
        return RunUnixScript(std::string(MONITOR_SOURCE_DIR) + "/tests/app/immutable.sh",
                             std::string(command) + " " + m_done + " " + m_dir, WindowsPath(m_done), expected);
    }

    std::string m_dir;
    std::string m_done;
    std::string m_error;
};

// An earlier capture that cannot be kept (its folder refuses the rename; another program reads it
// without sharing delete access): "Test" empties nothing, says "Cannot Write to Port", closes the
// port and sends nothing.
TEST_F(MonitorEndToEnd, AnEarlierCaptureThatCannotBeKeptStaysWholeAndTestStops)
{
    const std::string station = m_dir + "/station";
    const std::string capture = WindowsPath(station + "/test.txt");
    const std::string earlier = "T,1,2\r\r\nT,3,4\r\r\n";
    enum class Hold { ImmutableFolder, ReaderWithoutDeleteSharing };
    for (Hold hold : {Hold::ImmutableFolder, Hold::ReaderWithoutDeleteSharing}) {
        SCOPED_TRACE(hold == Hold::ImmutableFolder ? "immutable folder" : "reader without delete sharing");
        ::CreateDirectoryA(WindowsPath(station).c_str(), nullptr);
        std::FILE* file = std::fopen(capture.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(earlier.c_str(), file);
        std::fclose(file);

        std::unique_ptr<ImmutableFolder> immutable;
        std::unique_ptr<HeldFile> reader;
        if (hold == Hold::ImmutableFolder) {
            immutable = std::make_unique<ImmutableFolder>(station, m_dir + "/immutable.done");
            if (!immutable->Ready()) {
                std::cout << "immutable folder case skipped: " << immutable->Error() << std::endl;
                RecordProperty("immutable_folder_skipped", immutable->Error());
                continue;
            }
        } else {
            reader = std::make_unique<HeldFile>(capture, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(reader->Held());
        }

        Simulator simulator(m_dir, "--period 100");
        ASSERT_TRUE(simulator.Ready()) << simulator.Error();
        StartMonitor("", station);
        Click(kTestId);
        const MessageBoxInfo opened = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(opened.found) << "no \"opened port\" box";
        ASSERT_TRUE(MonitorProcess::PressOk(opened.box));
        const MessageBoxInfo refused = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(refused.found) << "no \"Cannot Write to Port\" box";
        Shot(hold == Hold::ImmutableFolder ? "cannot-write-immutable" : "cannot-write-held");
        EXPECT_EQ(refused.text, "Cannot Write to Port");
        EXPECT_EQ(refused.icon, MessageBoxIcon::None);
        EXPECT_EQ(refused.owner, Main());
        EXPECT_TRUE(MonitorProcess::PressOk(refused.box));
        EXPECT_EQ(ReadWholeFile(capture), earlier);
        EXPECT_EQ(NamesIn(WindowsPath(station)), std::set<std::string>{"test.txt"});

        ASSERT_TRUE(simulator.ReadUpToNow(3000)) << simulator.Log();
        EXPECT_EQ(simulator.Log().find("received 'A'"), std::string::npos) << "the start command went out";
        // The port was closed: a second "Test", the file still held, ends the same way.
        Click(kTestId);
        const MessageBoxInfo again = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(again.found);
        EXPECT_EQ(again.text, "opened port") << "the port was left open";
        ASSERT_TRUE(MonitorProcess::PressOk(again.box));
        const MessageBoxInfo refusedAgain = m_monitor->WaitForBox("ClamMonitor", 5000);
        ASSERT_TRUE(refusedAgain.found);
        EXPECT_EQ(refusedAgain.text, "Cannot Write to Port");
        EXPECT_TRUE(MonitorProcess::PressOk(refusedAgain.box));
        EXPECT_EQ(ReadWholeFile(capture), earlier);

        Click(kExitId);
        EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
        immutable.reset();
        reader.reset();
        ::DeleteFileA(capture.c_str());
    }
}

// A port named on the command line, in either form, COM2 of the prefix and one above COM9 (the
// device path form), is the one "Test" opens.
TEST_F(MonitorEndToEnd, TestOpensThePortNamedOnTheCommandLine)
{
    const struct {
        const char* arguments;
        const char* port;
    } cases[] = {{"/port:COM2", "COM2"}, {"-port COM12", "COM12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Simulator simulator(m_dir, "--period 100", c.port);
        ASSERT_TRUE(simulator.Ready()) << simulator.Error();
        StartMonitor(c.arguments);
        StartAcquisition(simulator);
        EXPECT_TRUE(WaitUntil([&] { return !CompleteLines(ReadWholeFile(WorkFile("test.txt"))).empty(); }, 3000));
        Click(kExitId);
        EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
        ASSERT_TRUE(simulator.ReadUpToNow(3000)) << simulator.Log();
        EXPECT_EQ(simulator.Log().find("received 'Q'"), std::string::npos);
        const std::string capture = ReadWholeFile(WorkFile("test.txt"));
        EXPECT_EQ(AsTextMode(simulator.Sent()).compare(0, capture.size(), capture), 0);
    }
}

TEST_F(MonitorEndToEnd, APortNamedOnTheCommandLineThatDoesNotExistShowsTheOpenError)
{
    StartMonitor("/port:COM7");
    Click(kTestId);
    const MessageBoxInfo box = m_monitor->WaitForBox("Error", 5000);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, kOpenError);
    EXPECT_EQ(box.icon, MessageBoxIcon::Error);
    EXPECT_EQ(box.owner, Main());
    EXPECT_TRUE(MonitorProcess::PressOk(box.box));
    EXPECT_EQ(::GetFileAttributesA(WorkFile("test.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    Click(kExitId);
    EXPECT_TRUE(m_monitor->WaitForExit(kEndMs));
}

// Any other command line: a box gives the usage, and the program ends without a window.
TEST_F(MonitorEndToEnd, AnyOtherCommandLineIsRefusedWithTheUsage)
{
    m_monitor = std::make_unique<MonitorProcess>(WindowsPath(m_dir), "/port:COM2 /baud:9600");
    EXPECT_FALSE(m_monitor->Started());
    const MessageBoxInfo box = m_monitor->WaitForBox("ClamMonitor", 5000);
    ASSERT_TRUE(box.found) << m_monitor->Error();
    EXPECT_EQ(box.text, "Cannot use the command line: /port:COM2 /baud:9600\n\nUsage:\nClamMonitor /port:COMn\n"
                        "ClamMonitor -port COMn\n\nCOMn is the instrument's serial port, COM1 to COM256. Without "
                        "an argument the port is COM1.");
    EXPECT_EQ(box.icon, MessageBoxIcon::Error);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
    EXPECT_TRUE(MonitorProcess::PressOk(box.box));
    ASSERT_TRUE(m_monitor->WaitForExit(kEndMs));
    EXPECT_EQ(m_monitor->ExitCode(), 2u);
}

}  // namespace
