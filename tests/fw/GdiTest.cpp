// Graphics objects and drawing surfaces: ownership, selection, release, the exceptions.
#include "fw/Fw.h"

#include "PixelCapture.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DWORD ProcessGdiObjects() { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS); }

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr));
    }
    CWnd m_wnd;
};

// Everything the way the chart uses it, many times over: nothing is left behind.
TEST_F(GdiTest, WrappersReleaseEveryHandleTheyMake)
{
    const long heldBefore = FwHeldGdiHandles();
    const DWORD processBefore = ProcessGdiObjects();
    for (int i = 0; i < 500; ++i) {
        CClientDC client(&m_wnd);
        CDC memory;
        ASSERT_TRUE(memory.CreateCompatibleDC(&client));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&client, 64, 32));
        HGDIOBJ oldBitmap = memory.SelectObject(bitmap.GetSafeHandle());
        CPen pen(PS_SOLID, 0, RGB(1, 2, 3));
        CBrush brush;
        ASSERT_TRUE(brush.CreateSolidBrush(RGB(4, 5, 6)));
        CFont font;
        ASSERT_TRUE(font.CreateFont(14, 0, 900, 0, FW_LIGHT, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial"));
        EXPECT_EQ(heldBefore + 6, FwHeldGdiHandles());
        CPen* oldPen = memory.SelectObject(&pen);
        CFont* oldFont = memory.SelectObject(&font);
        RECT all = {0, 0, 64, 32};
        memory.FillRect(&all, &brush);
        memory.MoveTo(0, 0);
        memory.LineTo(10, 10);
        memory.TextOut(2, 2, CString("x"));
        memory.SelectObject(oldFont);
        memory.SelectObject(oldPen);
        memory.SelectObject(oldBitmap);
    }
    EXPECT_EQ(heldBefore, FwHeldGdiHandles());
    const DWORD processAfter = ProcessGdiObjects();
    if (IsWine()) {
        // Wine 8 does not count GDI objects per process: GetGuiResources gives 0 whatever is made.
        EXPECT_EQ(0u, processBefore);
        EXPECT_EQ(0u, processAfter);
        RecordProperty("wine_deviation", "GetGuiResources(GR_GDIOBJECTS) reports 0; only the layer's count is checked");
    } else {
        EXPECT_LE(processAfter, processBefore + 2);
    }
}

TEST_F(GdiTest, SelectObjectReturnsTheObjectItReplaced)
{
    CClientDC client(&m_wnd);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&client));
    CPen a(PS_SOLID, 0, RGB(255, 0, 0));
    CPen b(PS_SOLID, 0, RGB(0, 255, 0));
    CPen* first = memory.SelectObject(&a);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(::GetStockObject(BLACK_PEN), first->GetSafeHandle());
    CPen* second = memory.SelectObject(&b);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(a.GetSafeHandle(), second->GetSafeHandle());
    EXPECT_EQ(b.GetSafeHandle(), memory.SelectObject(second)->GetSafeHandle());
    EXPECT_EQ(second, memory.SelectObject(first)) << "one wrapper per replaced object";
    EXPECT_EQ(::GetStockObject(BLACK_PEN), ::GetCurrentObject(memory.m_hDC, OBJ_PEN));
    CPen none;
    EXPECT_EQ(nullptr, memory.SelectObject(&none)) << "an empty wrapper selects nothing";
}

TEST_F(GdiTest, AttachDetachAndDeleteTransferOwnership)
{
    const long held = FwHeldGdiHandles();
    CBrush brush;
    ASSERT_TRUE(brush.Attach(::CreateSolidBrush(RGB(1, 1, 1))));
    EXPECT_FALSE(brush.Attach(::GetStockObject(WHITE_BRUSH))) << "one handle per wrapper";
    EXPECT_EQ(held + 1, FwHeldGdiHandles());
    HGDIOBJ handle = brush.Detach();
    EXPECT_EQ(held, FwHeldGdiHandles());
    EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), ::GetObjectType(handle)) << "detached, not deleted";
    ASSERT_TRUE(brush.Attach(handle));
    EXPECT_TRUE(brush.DeleteObject());
    EXPECT_EQ(nullptr, brush.GetSafeHandle());
    EXPECT_EQ(0u, ::GetObjectType(handle));
    EXPECT_EQ(held, FwHeldGdiHandles());

    CDC dc;
    ASSERT_TRUE(dc.Attach(::CreateCompatibleDC(nullptr)));
    HDC raw = dc.Detach();
    EXPECT_EQ(held, FwHeldGdiHandles());
    ::DeleteDC(raw);
}

// Fills the process's graphics-object table, so that nothing more can be made, for its lifetime.
class ExhaustedGdi {
public:
    ExhaustedGdi()
    {
        for (int i = 0; i < 200000; ++i) {
            HPEN pen = ::CreatePen(PS_SOLID, 0, RGB(i & 0xFF, 0, 0));
            if (pen == nullptr)
                break;
            m_pens.push_back(pen);
        }
    }
    ~ExhaustedGdi()
    {
        for (HPEN pen : m_pens)
            ::DeleteObject(pen);
    }
    bool Exhausted() const { return ::CreatePen(PS_SOLID, 0, 0) == nullptr; }

private:
    std::vector<HPEN> m_pens;
};

// Only a display context and a pen made by its constructor are reported by exception; every
// other failure is a FALSE result, and nothing is held afterwards.
TEST_F(GdiTest, ResourceExceptionOnlyWhereNoDisplayContextOrPenCanBeMade)
{
    const long held = FwHeldGdiHandles();
    {
        CClientDC client(&m_wnd);   // made before the table is full
        ExhaustedGdi full;
        ASSERT_TRUE(full.Exhausted());
        // A window's display context may still come from the system's cache of them, so
        // CClientDC's failure is shown below with a window that has gone instead.
        EXPECT_THROW(CPen pen(PS_SOLID, 0, RGB(1, 2, 3)), CResourceException);
        CPen pen;
        EXPECT_FALSE(pen.CreatePen(PS_SOLID, 0, RGB(1, 2, 3)));
        CBrush brush;
        EXPECT_FALSE(brush.CreateSolidBrush(RGB(1, 2, 3)));
        CFont font;
        EXPECT_FALSE(font.CreateFont(14, 0, 0, 0, FW_LIGHT, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial"));
        CDC memory;
        EXPECT_FALSE(memory.CreateCompatibleDC(&client));
        CBitmap bitmap;
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&client, 10, 10));
        EXPECT_EQ(nullptr, memory.SelectObject(&bitmap));
        EXPECT_EQ(held + 1, FwHeldGdiHandles());
    }
    EXPECT_EQ(held, FwHeldGdiHandles());

    CWnd gone;
    HWND hWnd = ::CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(gone.Attach(hWnd));
    ::DestroyWindow(hWnd);   // the object still names the window, which has no context any more
    EXPECT_THROW(CClientDC dc(&gone), CResourceException);
    gone.Detach();
}

// The forwarders pass their arguments in the right places.
TEST_F(GdiTest, DrawingCallsLandWhereAsked)
{
    CClientDC client(&m_wnd);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&client));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&client, 40, 20));
    CBitmap* old = memory.SelectObject(&bitmap);
    CBrush blue;
    blue.CreateSolidBrush(RGB(0, 0, 255));
    const RECT all = {0, 0, 40, 20};
    memory.FillRect(&all, &blue);
    CPen red(PS_SOLID, 0, RGB(255, 0, 0));
    CPen* oldPen = memory.SelectObject(&red);
    memory.MoveTo(2, 5);
    memory.LineTo(8, 5);
    memory.SelectObject(oldPen);
    memory.SetPixel(30, 15, RGB(0, 255, 0));
    memory.BitBlt(20, 0, 10, 10, &memory, 0, 0, SRCCOPY);   // the line, copied 20 to the right

    const PixelImage image = CaptureMemoryDC(memory.m_hDC);
    ASSERT_FALSE(image.Empty());
    EXPECT_EQ(RGB(255, 0, 0), image.At(2, 5));
    EXPECT_EQ(RGB(255, 0, 0), image.At(7, 5));
    EXPECT_EQ(RGB(0, 0, 255), image.At(8, 5)) << "a line's last point is not drawn";
    EXPECT_EQ(RGB(255, 0, 0), image.At(22, 5));
    EXPECT_EQ(RGB(0, 255, 0), image.At(30, 15));
    EXPECT_EQ(RGB(0, 255, 0), memory.GetPixel(30, 15));
    EXPECT_EQ(RGB(0, 0, 255), image.At(39, 19));
    memory.SelectObject(old);
}

}   // namespace
