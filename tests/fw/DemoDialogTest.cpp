// A small program built only from the layer: a modal dialog from a template with a tab control,
// a button, a timer and a child window of its own that paints from a memory surface. The
// dialog runs a short script on its timer; the test then checks that every message reached its
// handler and that the child's pixels on screen are the ones it painted.
#include "fw/Fw.h"

#include "FwTestResources.h"
#include "PixelCapture.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

namespace {

// Three clearly different colours, so that one sampled pixel tells the left half, the right half
// and the line apart.
constexpr COLORREF kLeft = RGB(200, 30, 30);
constexpr COLORREF kRight = RGB(30, 30, 200);
constexpr COLORREF kLine = RGB(0, 255, 0);

// A child window that keeps its picture in a memory surface and copies it on every paint.
class CSurfaceWnd : public CWnd {
public:
    int m_sizes = 0;
    int m_paints = 0;
    // Filled by OnSize while CreateEx is still running. Create relies on that when it sizes the
    // memory surface.
    SIZE m_client = {0, 0};

    // Makes the window first, then draws the picture once into m_layer; later paints only copy it.
    // The result is FALSE if either the window or its surface cannot be made.
    BOOL Create(const RECT& rect, CWnd* parent, UINT id)
    {
        // The client edge makes the client area smaller than rect, which is why the surface is
        // sized from m_client and not from rect.
        if (!CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), nullptr, WS_CHILD | WS_VISIBLE,
                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent->GetSafeHwnd(),
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
            return FALSE;
        CClientDC dc(this);
        if (!m_layer.Create(&dc, m_client.cx, m_client.cy))
            return FALSE;
        CBrush left, right;
        left.CreateSolidBrush(kLeft);
        right.CreateSolidBrush(kRight);
        // FillRect leaves out the right and bottom edges, so the halves meet without overlapping:
        // at a width of 101 the left one covers x 0 to 49 and the right one 50 to 100.
        const RECT leftHalf = {0, 0, m_client.cx / 2, m_client.cy};
        const RECT rightHalf = {m_client.cx / 2, 0, m_client.cx, m_client.cy};
        m_layer.FillRect(&leftHalf, &left);
        m_layer.FillRect(&rightHalf, &right);
        CPen pen(PS_SOLID, 0, kLine);
        // Declared after the pen, so it goes first: the pen is out of the surface again before it
        // is deleted.
        const CSelection selected(m_layer, pen);
        m_layer.MoveTo(0, m_client.cy / 2);
        m_layer.LineTo(m_client.cx, m_client.cy / 2);
        // A paint that came before this point would have copied an unfinished surface, so another
        // one is asked for.
        Invalidate();
        return TRUE;
    }

protected:
    // Reads the size from the window instead of the message. A client rectangle starts at 0, 0, so
    // its right and bottom are the width and height.
    void OnSize(UINT, int, int)
    {
        Default();
        RECT client;
        GetClientRect(&client);
        m_client = {client.right, client.bottom};
        ++m_sizes;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        dc.BitBlt(0, 0, m_client.cx, m_client.cy, &m_layer, 0, 0, SRCCOPY);
        ++m_paints;
    }
    DECLARE_MESSAGE_MAP()

private:
    // Holds the picture for the object's lifetime. Only Create sizes it; a later WM_SIZE changes
    // m_client but not this surface.
    CMemoryDC m_layer;
};

BEGIN_MESSAGE_MAP(CSurfaceWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

class CDemoTabs : public CTabCtrl {
public:
    int m_clicks = 0;
    // -1 means that no click has arrived; the second tab has index 1.
    int m_selectionAtClick = -1;

protected:
    // The control sends NM_CLICK to its parent, the dialog, and the layer hands it back to this
    // object through the reflecting map entry.
    void OnClick(NMHDR*, LRESULT* result)
    {
        ++m_clicks;
        m_selectionAtClick = GetCurSel();
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoTabs, CTabCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, &CDemoTabs::OnClick)
END_MESSAGE_MAP()

struct DemoObservations {
    int initDialogs = 0;
    int shows = 0;
    int paints = 0;
    int moves = 0;
    // Overwritten by each WM_MOVE, so after the scripted move it must equal expectedMove, which is
    // worked out separately with ClientToScreen.
    POINT lastMove = {0, 0};
    POINT expectedMove = {0, 0};
    int ticks = 0;
    int presses = 0;
    int dragIconQueries = 0;
    bool centred = false;
    bool commonControls6 = false;
    bool surfaceSizedDuringCreate = false;
    int tabCount = 0;
    // The same child captured in three ways: from its own DC, as part of the whole screen, and
    // through PrintWindow.
    PixelImage client;
    PixelImage screen;
    PixelImage printed;
    POINT surfaceOnScreen = {0, 0};
};

// Runs its script one step per timer tick: the first checks the placement and posts a tab click,
// the second presses the button and moves the dialog, the third captures the child and ends the
// run. Results go to m_seen, which must outlive the dialog.
class CDemoDlg : public CDialog {
public:
    explicit CDemoDlg(DemoObservations& seen) : CDialog(IDD_DEMO), m_seen(seen) {}

    CDemoTabs m_tabs;
    CSurfaceWnd m_surface;

    BOOL OnInitDialog() override
    {
        // The base call runs the data exchange that attaches m_tabs, so it must come before the
        // tabs are inserted.
        CDialog::OnInitDialog();
        ++m_seen.initDialogs;
        m_tabs.InsertItem(0, "Tab 1");
        m_tabs.InsertItem(1, "Tab 2");
        m_seen.tabCount = m_tabs.GetItemCount();
        RECT rect;
        m_tabs.GetWindowRect(&rect);
        // GetWindowRect answers in screen coordinates, while a child is placed in its parent's
        // client coordinates. The larger inset at the top leaves room for the tab labels.
        ScreenToClient(&rect);
        rect.left += 10;
        rect.top += 30;
        rect.right -= 10;
        rect.bottom -= 10;
        m_surface.Create(rect, this, 2000);
        // Read before any message loop can run, so a count above zero proves that WM_SIZE came
        // from within Create.
        m_seen.surfaceSizedDuringCreate = m_surface.m_sizes > 0;
        SetTimer(1, 50, nullptr);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_DEMO_TABS, m_tabs); }

    // Default must still run: it validates the update region, and without that WM_PAINT would keep
    // coming.
    void OnPaint()
    {
        ++m_seen.paints;
        Default();
    }
    void OnMove(int x, int y)
    {
        ++m_seen.moves;
        m_seen.lastMove = {x, y};
    }
    void OnShowWindow(BOOL, UINT)
    {
        ++m_seen.shows;
        Default();
    }
    HCURSOR OnQueryDragIcon()
    {
        ++m_seen.dragIconQueries;
        // A shared system cursor, which nobody has to destroy.
        return ::LoadCursorA(nullptr, IDC_ARROW);
    }
    void OnPress() { ++m_seen.presses; }
    void OnTimer(UINT_PTR id)
    {
        if (id != 1)
            return;
        // Counted before the switch, so the first tick is case 1. Ticks after the third would do
        // nothing.
        switch (++m_seen.ticks) {
        case 1: {
            RECT work, rect;
            ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            GetWindowRect(&rect);
            // Compares the gaps on opposite sides. A difference of one pixel is allowed because an
            // odd remainder cannot be split evenly.
            m_seen.centred = std::abs((rect.left - work.left) - (work.right - rect.right)) <= 1 &&
                             std::abs((rect.top - work.top) - (work.bottom - rect.bottom)) <= 1;
            SIZE ideal = {0, 0};
            // Only the button of common controls 6 knows this message; an older one answers 0.
            m_seen.commonControls6 = GetDlgItem(IDC_DEMO_BUTTON)->SendMessage(BCM_GETIDEALSIZE, 0,
                                                                              reinterpret_cast<LPARAM>(&ideal)) != 0;
            // A mouse click on the second tab, as the control receives it.
            RECT item;
            m_tabs.SendMessage(TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
            // Posted messages are dispatched after this handler returns and ahead of WM_TIMER, so
            // the click has been handled when the second tick comes.
            const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            ::PostMessageA(m_tabs.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::PostMessageA(m_tabs.m_hWnd, WM_LBUTTONUP, 0, at);
            break;
        }
        case 2: {
            // Sent, not posted: OnPress has run by the time this returns.
            GetDlgItem(IDC_DEMO_BUTTON)->SendMessage(BM_CLICK);
            SendMessage(WM_QUERYDRAGICON);
            RECT rect;
            GetWindowRect(&rect);
            // The zero sizes are ignored because of SWP_NOSIZE. WM_MOVE is delivered during the
            // call, so lastMove is already up to date afterwards.
            SetWindowPos(nullptr, rect.left + 15, rect.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            POINT origin = {0, 0};
            ClientToScreen(&origin);
            m_seen.expectedMove = origin;
            break;
        }
        case 3: {
            // Carries out a pending paint at once, so the captures do not depend on when WM_PAINT
            // would have come.
            m_surface.UpdateWindow();
            m_seen.client = CaptureClient(m_surface.m_hWnd);
            m_seen.printed = CapturePrintWindow(m_surface.m_hWnd, true);
            POINT origin = {0, 0};
            m_surface.ClientToScreen(&origin);
            m_seen.surfaceOnScreen = origin;
            m_seen.screen = CaptureScreen();
            // A code unlike IDOK and IDCANCEL, so DoModal can return it only if the script got
            // this far.
            EndDialog(77);
            break;
        }
        default:
            break;
        }
    }
    DECLARE_MESSAGE_MAP()

private:
    DemoObservations& m_seen;
};

BEGIN_MESSAGE_MAP(CDemoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_MOVE()
    ON_WM_SHOWWINDOW()
    ON_WM_QUERYDRAGICON()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_DEMO_BUTTON, &CDemoDlg::OnPress)
END_MESSAGE_MAP()

void ExpectSurfacePattern(const PixelImage& image, int x0, int y0, int width, int height, const char* what)
{
    // In a helper this assertion leaves only the helper, not the test that called it.
    ASSERT_FALSE(image.Empty()) << what;
    // Samples lie well inside each area. For a 200 by 100 image at 0, 0 they are (50, 25) on the
    // left, (150, 25) on the right and (50, 50) on the line, which Create draws at the same halved
    // height.
    EXPECT_EQ(kLeft, image.At(x0 + width / 4, y0 + height / 4)) << what;
    EXPECT_EQ(kRight, image.At(x0 + 3 * width / 4, y0 + height / 4)) << what;
    EXPECT_EQ(kLine, image.At(x0 + width / 4, y0 + height / 2)) << what;
}

TEST(DemoDialog, EveryMessageReachesItsHandlerAndTheChildShowsItsSurface)
{
    DemoObservations seen;
    {
        CDemoDlg dialog(seen);
        ASSERT_EQ(77, dialog.DoModal());
        EXPECT_EQ(1, dialog.m_tabs.m_clicks) << "NM_CLICK, reflected to the tab control's object";
        EXPECT_EQ(1, dialog.m_tabs.m_selectionAtClick);
        EXPECT_GE(dialog.m_surface.m_paints, 1);
        // The child window went with the dialog's window, while its object is still alive here.
        EXPECT_EQ(nullptr, dialog.m_surface.m_hWnd);
    }
    EXPECT_EQ(1, seen.initDialogs);
    EXPECT_EQ(2, seen.tabCount);
    EXPECT_TRUE(seen.surfaceSizedDuringCreate) << "the size notification arrives while the child is created";
    // Counts that the system decides are checked as minimums; those that the script fixes are
    // checked exactly.
    EXPECT_GE(seen.shows, 1);
    EXPECT_GE(seen.paints, 1);
    EXPECT_EQ(3, seen.ticks);
    EXPECT_EQ(1, seen.presses);
    EXPECT_EQ(1, seen.dragIconQueries);
    EXPECT_GE(seen.moves, 1);
    EXPECT_EQ(seen.expectedMove.x, seen.lastMove.x) << "WM_MOVE gives the client area's origin";
    EXPECT_EQ(seen.expectedMove.y, seen.lastMove.y);
    EXPECT_TRUE(seen.centred);
    EXPECT_TRUE(seen.commonControls6) << "the manifest asks for common controls 6.0.0.0";

    ExpectSurfacePattern(seen.client, 0, 0, seen.client.width, seen.client.height, "copy of the window's DC");
    // The image is the whole screen, so the child's origin is added and its client size is used
    // instead of the image's.
    ExpectSurfacePattern(seen.screen, seen.surfaceOnScreen.x, seen.surfaceOnScreen.y, seen.client.width,
                         seen.client.height, "copy of the screen");
    SaveBmp(seen.client, "fw_demo_surface.bmp");
    SaveBmp(seen.screen, "fw_demo_screen.bmp");
    // PrintWindow asks the window to draw itself (WM_PRINT); a window that paints only in
    // WM_PAINT shows nothing there, on Windows as under Wine: captures copy the window's DC.
    const bool printedShowsSurface = !seen.printed.Empty() && seen.printed.At(seen.printed.width / 4,
                                                                               seen.printed.height / 4) == kLeft;
    // Recorded and not asserted, so either outcome passes.
    RecordProperty("print_window_shows_wm_paint_content", printedShowsSurface ? "yes" : "no");
}

}   // namespace
