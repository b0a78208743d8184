// The tab page container on the main dialog's template, with real pages and real mouse clicks.
#include "MouseInput.h"
#include "TestWindows.h"
#include "res/Resource.h"
#include "ui/IbTabCtrl.h"
#include "ui/TabPages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The main dialog's template and the part of its behaviour the container relies on: the tab
// control attached through data exchange, moves forwarded to the container. It counts the tab
// control's click notifications, so a test knows when a click has been handled.
class CHostDialog : public CDialog {
public:
    CHostDialog() : CDialog(IDD_MONITOR_DIALOG) {}

    void OnMove(int x, int y) { m_tabs.OnMove(x, y); }

    CibTabCtrl m_tabs;
    int m_clicks = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TABS, m_tabs); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(NM_CLICK))
            ++m_clicks;
        return result;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostDialog, CDialog)
    ON_WM_MOVE()
END_MESSAGE_MAP()

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class TabContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::InitCommonControls();
        ASSERT_TRUE(m_host.Create(IDD_MONITOR_DIALOG));
        ASSERT_NE(nullptr, m_host.m_tabs.m_hWnd) << "the tab control is attached by data exchange";
        ASSERT_TRUE(m_pageOne.Create(CTabPageOne::IDD, &m_host));
        ASSERT_TRUE(m_pageTwo.Create(CTabPageTwo::IDD, &m_host));
        m_host.m_tabs.AddTab("Tab 1", &m_pageOne);
        m_host.m_tabs.AddTab("Tab 2", &m_pageTwo);
        m_host.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessagesFor(50);
    }

    HWND Tabs() const { return m_host.m_tabs.m_hWnd; }
    bool Visible(CWnd& page) const { return ::IsWindowVisible(page.m_hWnd) != FALSE; }
    int Selection() const { return static_cast<int>(::SendMessageA(Tabs(), TCM_GETCURSEL, 0, 0)); }

    // Puts the tab control's window at this rectangle of the screen.
    void PlaceTabs(const RECT& screen)
    {
        POINT topLeft = {screen.left, screen.top};
        ::ScreenToClient(m_host.m_hWnd, &topLeft);
        ::SetWindowPos(Tabs(), nullptr, topLeft.x, topLeft.y, screen.right - screen.left,
                       screen.bottom - screen.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The page's place by the container's rule, from the tab control's window rectangle now.
    RECT ExpectedPagePlace() const
    {
        const RECT t = WindowRect(Tabs());
        return {t.left + 3, t.top + 25, t.right - 4, t.bottom - 5};
    }

    void ExpectAt(const RECT& expected, CWnd& page) const
    {
        const RECT actual = WindowRect(page.m_hWnd);
        EXPECT_TRUE(::EqualRect(&expected, &actual)) << Describe(expected) << " expected, page at " << Describe(actual);
    }

    // A real left click at a point of the tab control's client area, through the system's input.
    // Returns whether the control reported it; outside its tabs the control is transparent to
    // the mouse, and the click goes to the dialog beneath.
    bool ClickTabsAt(POINT client)
    {
        ::ClientToScreen(Tabs(), &client);
        // Every event carries the position: the cursor may still be catching up with the last one.
        INPUT input[3] = {MouseInputAt(client, MOUSEEVENTF_MOVE),
                          MouseInputAt(client, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN),
                          MouseInputAt(client, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP)};
        const int clicks = m_host.m_clicks;
        if (::SendInput(3, input, sizeof(INPUT)) != 3)
            return false;
        return PumpMessagesUntil([&] { return m_host.m_clicks > clicks; }, 1000);
    }

    void ClickTab(int index)
    {
        RECT item = {};
        ASSERT_TRUE(::SendMessageA(Tabs(), TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)));
        ASSERT_TRUE(ClickTabsAt({(item.left + item.right) / 2, (item.top + item.bottom) / 2}))
            << "the control reported no click on tab " << index;
    }

    void MoveHostBy(int dx, int dy)
    {
        const RECT r = WindowRect(m_host.m_hWnd);
        m_host.SetWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessagesFor(20);
    }

    CHostDialog m_host;
    CTabPageOne m_pageOne;
    CTabPageTwo m_pageTwo;
};

TEST_F(TabContainer, AddedPagesMakeTabsInOrderAndShowNothing)
{
    EXPECT_EQ(2, ::SendMessageA(Tabs(), TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < 2; ++i) {
        char text[32] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ASSERT_TRUE(::SendMessageA(Tabs(), TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ("Tab " + std::to_string(i + 1), std::string(text));
    }
    EXPECT_FALSE(Visible(m_pageOne));
    EXPECT_FALSE(Visible(m_pageTwo));
}

TEST_F(TabContainer, SelectedPageCoversTheDisplayAreaByFixedOffsets)
{
    PlaceTabs({100, 50, 982, 700});
    m_host.m_tabs.SelectTab(1);
    EXPECT_TRUE(Visible(m_pageTwo));
    ExpectAt({103, 75, 103 + 875, 75 + 620}, m_pageTwo);
    EXPECT_EQ(1, Selection());
    EXPECT_FALSE(Visible(m_pageOne));
}

TEST_F(TabContainer, ClickingTheSelectedTabPlacesItsPageAfresh)
{
    m_host.m_tabs.SelectTab(1);
    m_pageTwo.SetWindowPos(nullptr, 500, 500, 40, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    ClickTab(1);
    EXPECT_EQ(1, Selection());
    EXPECT_TRUE(Visible(m_pageTwo));
    EXPECT_FALSE(Visible(m_pageOne));
    ExpectAt(ExpectedPagePlace(), m_pageTwo);
}

TEST_F(TabContainer, ClickOnAnotherTabShowsOnlyItsPage)
{
    m_host.m_tabs.SelectTab(1);
    ClickTab(0);
    EXPECT_EQ(0, Selection());
    EXPECT_TRUE(Visible(m_pageOne));
    EXPECT_FALSE(Visible(m_pageTwo));
    ExpectAt(ExpectedPagePlace(), m_pageOne);
}

TEST_F(TabContainer, ClickOutsideAnyTabKeepsSelectionAndPage)
{
    m_host.m_tabs.SelectTab(1);
    ClickTab(1);
    RECT last = {};
    ::SendMessageA(Tabs(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&last));
    ClickTabsAt({last.right + 60, (last.top + last.bottom) / 2});   // reported or not, nothing changes
    EXPECT_EQ(1, Selection());
    EXPECT_TRUE(Visible(m_pageTwo));
    EXPECT_FALSE(Visible(m_pageOne));
    ExpectAt(ExpectedPagePlace(), m_pageTwo);
}

TEST_F(TabContainer, SelectTabHidesNothingButTheNextClickDoes)
{
    m_host.m_tabs.SelectTab(0);
    m_host.m_tabs.SelectTab(1);
    EXPECT_TRUE(Visible(m_pageOne));
    EXPECT_TRUE(Visible(m_pageTwo));
    ClickTab(1);
    EXPECT_FALSE(Visible(m_pageOne));
    EXPECT_TRUE(Visible(m_pageTwo));
}

TEST_F(TabContainer, MovesDoNothingUntilAPageIsSelected)
{
    const RECT before = WindowRect(m_pageOne.m_hWnd);
    MoveHostBy(40, 30);
    PlaceTabs({100, 50, 982, 700});   // the control's own move
    EXPECT_FALSE(Visible(m_pageOne));
    EXPECT_FALSE(Visible(m_pageTwo));
    const RECT after = WindowRect(m_pageOne.m_hWnd);
    EXPECT_TRUE(::EqualRect(&before, &after));
}

TEST_F(TabContainer, EveryMoveAfterASelectionReplacesAndShowsThePage)
{
    m_host.m_tabs.SelectTab(0);
    const RECT first = WindowRect(m_pageOne.m_hWnd);
    m_pageOne.ShowWindow(SW_HIDE);
    MoveHostBy(40, 30);
    EXPECT_TRUE(Visible(m_pageOne));
    RECT moved = first;
    ::OffsetRect(&moved, 40, 30);
    ExpectAt(moved, m_pageOne);

    PlaceTabs({100, 50, 982, 700});   // the control's own move re-places too
    ExpectAt({103, 75, 978, 695}, m_pageOne);
    EXPECT_FALSE(Visible(m_pageTwo));
}

TEST_F(TabContainer, IndexWithoutAPageShowsNothing)
{
    const int selected = Selection();   // the control selects its first tab by itself
    m_host.m_tabs.SelectTab(2);
    EXPECT_EQ(selected, Selection());
    MoveHostBy(10, 10);
    EXPECT_FALSE(Visible(m_pageOne));
    EXPECT_FALSE(Visible(m_pageTwo));
}

TEST(TabContainerClass, ReportsItsRuntimeClass)
{
    CibTabCtrl tabs;
    EXPECT_STREQ("CibTabCtrl", tabs.GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(RUNTIME_CLASS(CTabCtrl), tabs.GetRuntimeClass()->m_pBaseClass);
}

}  // namespace
