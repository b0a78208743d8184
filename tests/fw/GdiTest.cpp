// Graphics objects and drawing surfaces: ownership, selection, release, the exceptions.
#include "fw/Fw.h"

#include "GdiObjects.h"
#include "PixelCapture.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr));
    }
    CWnd m_wnd;
};

// Everything the way the chart uses it, many times over: the process holds no more GDI objects
// afterwards, counted by the system's own books.
TEST_F(GdiTest, WrappersReleaseEveryHandleTheyMake)
{
    auto drawOnce = [&] {
        CClientDC client(&m_wnd);
        CMemoryDC memory;
        ASSERT_TRUE(memory.Create(&client, 64, 32));
        CPen pen(PS_SOLID, 0, RGB(1, 2, 3));
        CBrush brush;
        ASSERT_TRUE(brush.CreateSolidBrush(RGB(4, 5, 6)));
        CFont font;
        ASSERT_TRUE(font.CreateFont(14, 0, 900, 0, FW_LIGHT, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial"));
        const CSelection penSelected(memory, pen);
        const CSelection fontSelected(memory, font);
        RECT all = {0, 0, 64, 32};
        memory.FillRect(&all, &brush);
        memory.MoveTo(0, 0);
        memory.LineTo(10, 10);
        memory.TextOut(2, 2, CString("x"));
    };
    drawOnce();   // the platform's caches of display contexts and fonts fill once
    const long before = GdiObjectsHere();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 500; ++i)
        drawOnce();
    EXPECT_EQ(before, GdiObjectsHere());
    if (!SystemCountsGdiObjects())
        RecordProperty("wine_deviation", "GetGuiResources(GR_GDIOBJECTS) reports 0; the GDI handle table is counted");
}

TEST_F(GdiTest, SelectionRestoresWhatItReplacedAndSelectObjectReturnsIt)
{
    CClientDC client(&m_wnd);
    CMemoryDC memory;
    ASSERT_TRUE(memory.Create(&client, 8, 8));
    const HGDIOBJ stockPen = ::GetStockObject(BLACK_PEN);
    CPen a(PS_SOLID, 0, RGB(255, 0, 0));
    CPen b(PS_SOLID, 0, RGB(0, 255, 0));
    {
        const CSelection first(memory, a);
        EXPECT_TRUE(first);
        EXPECT_EQ(a.GetSafeHandle(), ::GetCurrentObject(memory.m_hDC, OBJ_PEN));
        {
            const CSelection second(memory, b);
            EXPECT_EQ(b.GetSafeHandle(), ::GetCurrentObject(memory.m_hDC, OBJ_PEN));
        }
        EXPECT_EQ(a.GetSafeHandle(), ::GetCurrentObject(memory.m_hDC, OBJ_PEN));
    }
    EXPECT_EQ(stockPen, ::GetCurrentObject(memory.m_hDC, OBJ_PEN));

    EXPECT_EQ(stockPen, memory.SelectObject(a));
    EXPECT_EQ(a.GetSafeHandle(), memory.SelectObject(stockPen));

    CPen none;
    EXPECT_FALSE(CSelection(memory, none)) << "an empty wrapper selects nothing";
    EXPECT_EQ(stockPen, ::GetCurrentObject(memory.m_hDC, OBJ_PEN));
    EXPECT_EQ(nullptr, CDC().SelectObject(a)) << "a wrapper without a surface selects nothing";

    CMemoryDC other;   // a bitmap selected into another surface is refused, and nothing changes
    ASSERT_TRUE(other.Create(&client, 8, 8));
    const HGDIOBJ ownBitmap = ::GetCurrentObject(memory.m_hDC, OBJ_BITMAP);
    EXPECT_FALSE(CSelection(memory, ::GetCurrentObject(other.m_hDC, OBJ_BITMAP)));
    EXPECT_EQ(ownBitmap, ::GetCurrentObject(memory.m_hDC, OBJ_BITMAP));
}

// A memory surface is made whole or not at all, and made again whole: a bitmap that cannot be
// made leaves nothing held, and the bitmap it replaced is back in the surface before both go.
TEST_F(GdiTest, MemorySurfaceIsMadeWholeOrNotAtAll)
{
    CClientDC client(&m_wnd);
    {
        CMemoryDC warm;
        ASSERT_TRUE(warm.Create(&client, 4, 4));
    }
    const long before = GdiObjectsHere();
    CMemoryDC layer;
    EXPECT_FALSE(layer.IsMade());
    EXPECT_FALSE(layer.Create(&client, 1 << 20, 1 << 20)) << "a bitmap of 4 TB";
    EXPECT_FALSE(layer.IsMade());
    EXPECT_EQ(nullptr, layer.GetSafeHdc());
    EXPECT_EQ(0, layer.GetSize().cx);
    EXPECT_EQ(before, GdiObjectsHere()) << "the surface made for it went with the bitmap";

    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(layer.Create(&client, 10 + i % 7, 20));
        EXPECT_EQ(before + 2, GdiObjectsHere());
    }
    EXPECT_EQ(12, layer.GetSize().cx);   // 10 + 100 % 7
    EXPECT_EQ(20, layer.GetSize().cy);
    const HGDIOBJ bitmap = ::GetCurrentObject(layer.m_hDC, OBJ_BITMAP);
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), ::GetObjectType(bitmap));
    layer.Release();
    EXPECT_EQ(0u, ::GetObjectType(bitmap)) << "deleted, so no longer selected anywhere";
    EXPECT_EQ(before, GdiObjectsHere());

    ASSERT_TRUE(layer.CreateDIB(&client, 3, 2));
    ASSERT_NE(nullptr, layer.Bits());
    layer.SetPixel(2, 1, RGB(0x12, 0x34, 0x56));
    ::GdiFlush();
    EXPECT_EQ(0x00123456u, layer.Bits()[1 * 3 + 2]) << "top row first, 0x00RRGGBB";
}

TEST_F(GdiTest, AttachDetachAndDeleteTransferOwnership)
{
    const long held = GdiObjectsHere();
    {
        CBrush brush;
        ASSERT_TRUE(brush.Attach(::CreateSolidBrush(RGB(1, 1, 1))));
        EXPECT_FALSE(brush.Attach(::GetStockObject(WHITE_BRUSH))) << "one handle per wrapper";
        HGDIOBJ handle = brush.Detach();
        EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), ::GetObjectType(handle)) << "detached, not deleted";
        ASSERT_TRUE(brush.Attach(handle));
        EXPECT_TRUE(brush.DeleteObject());
        EXPECT_EQ(nullptr, brush.GetSafeHandle());
        EXPECT_EQ(0u, ::GetObjectType(handle));

        CDC dc;
        ASSERT_TRUE(dc.Attach(::CreateCompatibleDC(nullptr)));
        HDC raw = dc.Detach();
        EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), ::GetObjectType(raw)) << "detached, not deleted";
        ::DeleteDC(raw);
    }
    EXPECT_EQ(held, GdiObjectsHere());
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
    const long held = GdiObjectsHere();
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
        EXPECT_EQ(nullptr, memory.SelectObject(bitmap));
        CMemoryDC layer;
        EXPECT_FALSE(layer.Create(&client, 10, 10));
        EXPECT_FALSE(layer.IsMade());
    }
    EXPECT_EQ(held, GdiObjectsHere());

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
    CMemoryDC memory;
    ASSERT_TRUE(memory.Create(&client, 40, 20));
    CBrush blue;
    blue.CreateSolidBrush(RGB(0, 0, 255));
    const RECT all = {0, 0, 40, 20};
    memory.FillRect(&all, &blue);
    CPen red(PS_SOLID, 0, RGB(255, 0, 0));
    {
        const CSelection pen(memory, red);
        memory.MoveTo(2, 5);
        memory.LineTo(8, 5);
    }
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
}

}   // namespace
