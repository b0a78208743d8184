// Dialogs from templates: modal runs and their ends, centring, data exchange, modeless owned pages.
#include "fw/Fw.h"

#include "FwTestResources.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Posts a key press to a window, as the keyboard would: through the message queue.
void PostKey(HWND hWnd, WPARAM key)
{
    ::PostMessageA(hWnd, WM_KEYDOWN, key, 1);
    ::PostMessageA(hWnd, WM_KEYUP, key, 0xC0000001);
}

bool IsCentredInWorkArea(HWND hWnd)
{
    RECT work, rect;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(hWnd, &rect);
    // Zero when the gaps on both sides are equal. A gap of 300 on the left and 301 on the right
    // gives -1, which still counts as centred.
    const int dx = (rect.left - work.left) - (work.right - rect.right);
    const int dy = (rect.top - work.top) - (work.bottom - rect.bottom);
    return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

// Counts WM_MOVE to show that messages of a control made by the template reach the map of the
// object attached to it.
class CCountingTabs : public CTabCtrl {
public:
    int m_moves = 0;

protected:
    void OnMove(int, int)
    {
        ++m_moves;
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingTabs, CTabCtrl)
    ON_WM_MOVE()
END_MESSAGE_MAP()

// A modal dialog that, once running, does `action` from a timer tick and records what it saw.
class CScriptedDialog : public CDialog {
public:
    CScriptedDialog(UINT templateId, std::function<void(CScriptedDialog&)> action)
        : CDialog(templateId), m_action(std::move(action))
    {
    }

    // Called once, from OnTimer. It has to end the dialog or post something that will, otherwise
    // DoModal does not return.
    std::function<void(CScriptedDialog&)> m_action;
    int m_exchanges = 0;
    bool m_initialised = false;
    bool m_centred = false;
    bool m_visibleWhenRunning = false;
    // The timer runs every 10 ms, so 199 unseen ticks are waited out. On the 200th the action runs
    // anyway, and the test then fails on m_visibleWhenRunning instead of hanging.
    int m_ticksUnseen = 0;
    CCountingTabs m_tabs;

    BOOL OnInitDialog() override
    {
        // Runs the first data exchange, which attaches m_tabs if the template has that control.
        CDialog::OnInitDialog();
        m_initialised = true;
        SetTimer(1, 10, nullptr);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        ++m_exchanges;
        // The class serves several templates, and one without a tab control has nothing to attach.
        if (::GetDlgItem(m_hWnd, IDC_DEMO_TABS) != nullptr)
            DDX_Control(pDX, IDC_DEMO_TABS, m_tabs);
    }
    void OnTimer(UINT_PTR)
    {
        // The loop shows the window once it finds its queue empty; on a slow start the timer can
        // be due before that. The action waits for the window for up to about two seconds.
        if (!IsWindowVisible() && ++m_ticksUnseen < 200)
            return;
        // Stopped before the action, because an action that only posts a key leaves the dialog
        // running for a while, and another tick would repeat it.
        KillTimer(1);
        // Both observations are taken before the action, which may move or end the dialog.
        m_centred = IsCentredInWorkArea(m_hWnd);
        m_visibleWhenRunning = IsWindowVisible() != FALSE;
        m_action(*this);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptedDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

struct ModalCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    UINT templateId;
    std::function<void(CScriptedDialog&)> action;
    INT_PTR result;
    bool centred;
};

class ModalDialog : public ::testing::TestWithParam<ModalCase> {};

// Each case runs a whole modal dialog on the test's own thread: DoModal pumps the messages, the
// timer fires the action, and the action leads to the end whose code is compared.
TEST_P(ModalDialog, RunsFromItsTemplateAndEndsWithItsCode)
{
    const ModalCase& c = GetParam();
    CScriptedDialog dialog(c.templateId, c.action);
    EXPECT_EQ(c.result, dialog.DoModal());
    EXPECT_TRUE(dialog.m_initialised);
    EXPECT_TRUE(dialog.m_visibleWhenRunning) << "a template without WS_VISIBLE is shown once the loop idles";
    EXPECT_EQ(c.centred, dialog.m_centred);
    EXPECT_EQ(nullptr, dialog.m_hWnd) << "the window is gone when DoModal returns";
}

// The codes 1234 and 5 differ from IDOK and IDCANCEL, so they can come only from EndDialog. The
// two key cases post to the opposite button: Enter to Cancel must still give IDOK, and Escape to
// OK must still give IDCANCEL, so the key decides and not the window it was posted to.
INSTANTIATE_TEST_SUITE_P(
    Ends, ModalDialog,
    ::testing::Values(
        ModalCase{"EndDialogCodeAndCentred", IDD_DEMO, [](CScriptedDialog& d) { d.EndDialog(1234); }, 1234, true},
        ModalCase{"PlacedTemplateIsNotCentred", IDD_PLACED, [](CScriptedDialog& d) { d.EndDialog(5); }, 5, false},
        ModalCase{"EnterKeyIsOk", IDD_PLACED,
                  [](CScriptedDialog& d) { PostKey(::GetDlgItem(d.m_hWnd, IDCANCEL), VK_RETURN); }, IDOK, false},
        ModalCase{"EscapeKeyIsCancel", IDD_PLACED,
                  [](CScriptedDialog& d) { PostKey(::GetDlgItem(d.m_hWnd, IDOK), VK_ESCAPE); }, IDCANCEL, false},
        ModalCase{"CloseBoxIsCancel", IDD_DEMO,
                  [](CScriptedDialog& d) { ::PostMessageA(d.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL,
                  true}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST(ModalDialogTemplate, MissingTemplateFailsWithoutAWindow)
{
    // No template has this id, so DoModal reports -1 and no window is made.
    CDialog dialog(4321);
    EXPECT_EQ(-1, dialog.DoModal());
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(DataExchange, DdxControlAttachesTheControlOnceAndItsMapGetsItsMessages)
{
    HWND tabs = nullptr;
    // The control's window procedure after the first exchange and after two more. If a later
    // exchange attached the control again, the two could differ.
    LONG_PTR procAfterFirst = 0, procAfterMore = 0;
    int movesBefore = 0, movesAfter = 0;
    CScriptedDialog dialog(IDD_DEMO, [&](CScriptedDialog& d) {
        tabs = ::GetDlgItem(d.m_hWnd, IDC_DEMO_TABS);
        procAfterFirst = ::GetWindowLongPtrA(tabs, GWLP_WNDPROC);
        // Exchanges in both directions, from the controls and to them; neither may attach the
        // control a second time.
        d.UpdateData(TRUE);
        d.UpdateData(FALSE);
        procAfterMore = ::GetWindowLongPtrA(tabs, GWLP_WNDPROC);
        movesBefore = d.m_tabs.m_moves;
        ::SetWindowPos(tabs, nullptr, 50, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // SetWindowPos sends WM_MOVE before it returns, so the count can be read at once. A count
        // of two for one move would mean that the message was handled twice.
        movesAfter = d.m_tabs.m_moves;
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
    // One exchange from OnInitDialog and two from the UpdateData calls.
    EXPECT_EQ(3, dialog.m_exchanges);
    EXPECT_EQ(procAfterFirst, procAfterMore);
    EXPECT_EQ(1, movesAfter - movesBefore);
    EXPECT_EQ(nullptr, dialog.m_tabs.m_hWnd) << "the control's object lets go when the dialog's window goes";
}

// Keeps the layer's own handling of OK and Cancel, under which both keys hide the page.
class CPlainPage : public CDialog {
public:
    CPlainPage() : CDialog(IDD_PAGE) {}
};

class CEnterIgnoringPage : public CDialog {
public:
    CEnterIgnoringPage() : CDialog(IDD_PAGE) {}

protected:
    // Does nothing on purpose: a mapped IDOK is taken here and no longer reaches the base class,
    // so Enter leaves the page visible.
    void OnOkCommand() {}
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEnterIgnoringPage, CDialog)
    ON_COMMAND(IDOK, &CEnterIgnoringPage::OnOkCommand)
END_MESSAGE_MAP()

struct PageCase {
    const char* name;
    // Makes a fresh page for each test, owned by the caller.
    std::function<std::unique_ptr<CDialog>()> make;
    WPARAM key;
    bool hiddenAfterKey;
};

class ModelessPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(ModelessPage, StartsHiddenOwnedUncentredAndKeysEndItByHiding)
{
    const PageCase& c = GetParam();
    // Declared first and so destroyed last: destroying an owner also destroys the windows it owns,
    // which would hide whether the page's object removes its own window.
    TestParentWindow ownerWindow("Owner", 500, 400);
    ::SetWindowPos(ownerWindow.hwnd(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    CWnd owner;
    ASSERT_TRUE(owner.Attach(ownerWindow.hwnd()));
    std::unique_ptr<CDialog> page = c.make();
    ASSERT_TRUE(page->Create(IDD_PAGE, &owner));
    // Kept apart from the object, because the handle is still checked after the page has been
    // deleted.
    HWND hWnd = page->m_hWnd;

    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_EQ(ownerWindow.hwnd(), ::GetWindow(hWnd, GW_OWNER));
    // An owned popup and not a child, so it has an owner and its position is in screen
    // coordinates.
    EXPECT_EQ(0, ::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD);
    // The template's 0, 0 puts the page's client area at the owner's: not centred.
    POINT ownerOrigin = {0, 0}, pageOrigin = {0, 0};
    ::ClientToScreen(ownerWindow.hwnd(), &ownerOrigin);
    ::ClientToScreen(hWnd, &pageOrigin);
    EXPECT_EQ(ownerOrigin.x, pageOrigin.x);
    EXPECT_EQ(ownerOrigin.y, pageOrigin.y);

    for (int round = 0; round < 2; ++round) {   // a hidden page works again once shown
        page->ShowWindow(SW_SHOW);
        ASSERT_TRUE(::IsWindowVisible(hWnd));
        PostKey(hWnd, c.key);
        // Stops as soon as the page is hidden. Where Enter is ignored, the wait runs to its limit
        // and yields false, and the second round starts with the page still visible.
        const bool hidden = PumpMessagesUntil([&] { return !::IsWindowVisible(hWnd); }, 500);
        EXPECT_EQ(c.hiddenAfterKey, hidden) << "round " << round;
        EXPECT_TRUE(::IsWindow(hWnd)) << "ending a modeless dialog only hides it";
    }
    page.reset();
    EXPECT_FALSE(::IsWindow(hWnd)) << "the page's window goes with its object";
    // The window belongs to ownerWindow; the wrapper only borrowed its handle to pass it to
    // Create.
    owner.Detach();
}

// The last two cases use the same page type with different keys, showing that mapping IDOK changes
// Enter but not Escape.
INSTANTIATE_TEST_SUITE_P(
    Pages, ModelessPage,
    ::testing::Values(
        PageCase{"EscapeHides", [] { return std::unique_ptr<CDialog>(new CPlainPage); }, VK_ESCAPE, true},
        PageCase{"EnterHides", [] { return std::unique_ptr<CDialog>(new CPlainPage); }, VK_RETURN, true},
        PageCase{"EnterIgnoredWhenIdOkIsMapped", [] { return std::unique_ptr<CDialog>(new CEnterIgnoringPage); },
                 VK_RETURN, false},
        PageCase{"EscapeStillHidesWhenIdOkIsMapped",
                 [] { return std::unique_ptr<CDialog>(new CEnterIgnoringPage); }, VK_ESCAPE, true}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}   // namespace
