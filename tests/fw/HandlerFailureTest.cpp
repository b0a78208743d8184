// A handler that throws (the layer's CResourceException out of a chart's set-up, say) must not
// unwind through the system's window manager: the layer reports it in a message box without
// owner and the program goes on.
#include "fw/Fw.h"

#include "FwTestResources.h"
#include "MessageBoxWatcher.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

namespace {

class CThrowingWnd : public CWnd {
protected:
    void OnTimer(UINT_PTR) { throw CResourceException(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CThrowingDialog : public CDialog {
public:
    CThrowingDialog() : CDialog(IDD_PLACED) {}
    bool m_ranAfterwards = false;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetTimer(1, 10, nullptr);
        throw CResourceException();
    }

protected:
    void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        m_ranAfterwards = true;
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

void ExpectReported(const MessageBoxInfo& box)
{
    ASSERT_TRUE(box.found);
    EXPECT_EQ(CResourceException().what(), box.text);
    EXPECT_EQ(MessageBoxIcon::Error, box.icon);
    EXPECT_EQ(nullptr, box.owner);
}

TEST(HandlerFailure, ExceptionFromAMessageHandlerIsReported)
{
    CThrowingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    MessageBoxWatcher watcher(AfxGetAppName(), CResourceException().what());
    EXPECT_EQ(0, wnd.SendMessage(WM_TIMER, 1));
    ExpectReported(watcher.WaitOne());
    EXPECT_TRUE(::IsWindow(wnd.m_hWnd));
}

TEST(HandlerFailure, ExceptionFromOnInitDialogIsReportedAndTheDialogRuns)
{
    MessageBoxWatcher watcher(AfxGetAppName(), CResourceException().what());
    CThrowingDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(dialog.m_ranAfterwards);
    ExpectReported(watcher.WaitOne());
}

}   // namespace
