// The two chart pages: made from their templates, hidden and captionless, and their keys.
#include "ExpectedTemplates.h"
#include "TestWindows.h"
#include "ui/TabPages.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// What differs between the two pages. The function pointers delay the work: make constructs a
// fresh page for each test, and its window is created only in SetUp.
struct PageKind {
    const char* className;
    UINT templateId;
    const ExpectedTemplate& (*expected)();
    std::unique_ptr<CDialog> (*make)();
    bool enterHides;
};

const PageKind kPages[] = {
    {"CTabPageOne", CTabPageOne::IDD, &PageOneTemplate, [] { return std::unique_ptr<CDialog>(new CTabPageOne); }, true},
    {"CTabPageTwo", CTabPageTwo::IDD, &PageTwoTemplate, [] { return std::unique_ptr<CDialog>(new CTabPageTwo); }, false},
};

class TabPage : public ::testing::TestWithParam<PageKind> {
protected:
    void SetUp() override
    {
        // Lends the test window's handle to a CWnd, since Create wants a CWnd as parent.
        ASSERT_TRUE(m_owner.Attach(m_ownerWindow.hwnd()));
        m_page = GetParam().make();
        ASSERT_TRUE(m_page->Create(GetParam().templateId, &m_owner));
    }
    // Without Detach the destructor of m_owner would destroy a window that belongs to
    // m_ownerWindow.
    void TearDown() override { m_owner.Detach(); }

    // Through the message queue and the dialog's key handling, as a key press arrives.
    void PressKey(WPARAM key)
    {
        ::PostMessageA(m_page->m_hWnd, WM_KEYDOWN, key, 1);
        ::PostMessageA(m_page->m_hWnd, WM_KEYUP, key, 0xC0000001);
        // Posted keys do nothing until messages are pumped.
        PumpMessagesFor(100);
    }

    TestParentWindow m_ownerWindow;
    CWnd m_owner;
    // Declared last, so the page is destructed first, while its owner window still exists.
    std::unique_ptr<CDialog> m_page;
};

TEST_P(TabPage, IsAnOwnedHiddenPopupWithoutCaption)
{
    HWND page = m_page->m_hWnd;
    EXPECT_FALSE(::IsWindowVisible(page));
    const LONG style = ::GetWindowLongA(page, GWL_STYLE);
    EXPECT_NE(0, style & WS_POPUP);
    EXPECT_EQ(0, style & WS_CHILD);
    // WS_CAPTION is two bits, one of them WS_BORDER. A bordered page has one of them without
    // having a caption, so the whole mask is compared.
    EXPECT_NE(WS_CAPTION, style & WS_CAPTION);
    EXPECT_EQ(m_ownerWindow.hwnd(), ::GetWindow(page, GW_OWNER));
    const ExpectedTemplate& expected = GetParam().expected();
    RECT size = {0, 0, expected.cx, expected.cy};
    ::MapDialogRect(page, &size);
    RECT client;
    ::GetClientRect(page, &client);
    EXPECT_EQ(size.right, client.right);
    EXPECT_EQ(size.bottom, client.bottom);
    ExpectControlsAsInTemplate(page, expected);
}

TEST_P(TabPage, ReportsItsRuntimeClass)
{
    const CRuntimeClass* cls = m_page->GetRuntimeClass();
    EXPECT_STREQ(GetParam().className, cls->m_lpszClassName);
    EXPECT_EQ(RUNTIME_CLASS(CDialog), cls->m_pBaseClass);
}

TEST_P(TabPage, EnterHidesOnlyPageOne)
{
    m_page->ShowWindow(SW_SHOW);
    PressKey(VK_RETURN);
    // Page two must stay visible after Enter, page one must not.
    EXPECT_EQ(!GetParam().enterHides, ::IsWindowVisible(m_page->m_hWnd) != FALSE);
    // Hidden, not destroyed: the window must remain so that the page can be shown again.
    EXPECT_TRUE(::IsWindow(m_page->m_hWnd));
}

TEST_P(TabPage, EscapeHidesEitherPage)
{
    m_page->ShowWindow(SW_SHOW);
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(m_page->m_hWnd));
    EXPECT_TRUE(::IsWindow(m_page->m_hWnd));
}

// The class names serve as test names because they hold only letters and digits, as the framework
// demands.
INSTANTIATE_TEST_SUITE_P(Pages, TabPage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageKind>& info) { return std::string(info.param.className); });

}  // namespace
