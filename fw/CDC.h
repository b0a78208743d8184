// CDC: a drawing surface (device context); CSelection: an object selected into one for a scope;
// CMemoryDC: a memory surface with a bitmap of its own; CClientDC and CPaintDC: a window's
// surface for drawing at any time and for painting.
#pragma once

#include "fw/CGdiObject.h"
#include "fw/COwnedHandle.h"
#include "fw/CString.h"

class CWnd;

class CDC {
public:
    CDC() = default;
    // Deletes a surface the object holds.
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    COwnedHandle<HDC, ::DeleteDC> m_hDC;

    // Takes ownership of dc; FALSE (and nothing taken) if it is null or one is already held.
    BOOL Attach(HDC dc) { return m_hDC.Attach(dc); }
    HDC Detach() { return m_hDC.Detach(); }
    BOOL DeleteDC() { return m_hDC.Delete(); }
    HDC GetSafeHdc() const { return m_hDC; }
    // A memory surface compatible with dc (nullptr: the screen).
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->GetSafeHdc() : nullptr)); }

    // Selects a pen, brush, font or bitmap (a wrapper passes its handle) and returns the object
    // it replaced, to be selected back before the new one is deleted; nullptr if nothing was
    // selected (no object, or the surface refused it). CSelection does both for a scope.
    HGDIOBJ SelectObject(HGDIOBJ object);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, width, height, source ? source->GetSafeHdc() : nullptr, xSource, ySource, rop);
    }
    void FillRect(LPCRECT rect, CBrush* brush)
    {
        ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
    }
    POINT MoveTo(int x, int y)
    {
        POINT previous = {0, 0};
        ::MoveToEx(m_hDC, x, y, &previous);
        return previous;
    }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
};

// An object selected into a surface for as long as the selection lives; then the object it
// replaced is selected back. Declared after the object and the surface, it ends before them.
class CSelection {
public:
    CSelection(CDC& dc, HGDIOBJ object) : m_dc(dc), m_replaced(dc.SelectObject(object)) {}
    ~CSelection()
    {
        if (m_replaced != nullptr)
            m_dc.SelectObject(m_replaced);
    }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    // False when nothing was selected: no object, or the surface refused it.
    explicit operator bool() const { return m_replaced != nullptr; }

private:
    CDC& m_dc;
    HGDIOBJ m_replaced;
};

// A memory surface that holds a bitmap of its own for its whole life: made whole or not at all,
// made again whole, and released by selecting back the bitmap it replaced before the bitmap and
// the surface are deleted.
class CMemoryDC : public CDC {
public:
    CMemoryDC() = default;
    ~CMemoryDC() override { Release(); }

    // A surface compatible with dc (nullptr: the screen) holding a bitmap compatible with dc of
    // width x height; what it held before is released first. FALSE, holding nothing, on failure.
    BOOL Create(CDC* dc, int width, int height);
    // The same with a 32-bit device-independent bitmap, top row first, whose pixels Bits() reaches.
    BOOL CreateDIB(CDC* dc, int width, int height);
    void Release();

    BOOL IsMade() const { return GetSafeHdc() != nullptr; }
    // The bitmap's size; 0 x 0 when nothing is made.
    SIZE GetSize() const { return m_size; }
    // The pixels of a bitmap made by CreateDIB (0x00RRGGBB each), or nullptr.
    DWORD* Bits() const { return m_bits; }

private:
    // The surface and its bitmap are one: neither is taken or given up alone.
    using CDC::Attach;
    using CDC::CreateCompatibleDC;
    using CDC::DeleteDC;
    using CDC::Detach;

    BOOL Hold(HDC dc, HBITMAP bitmap, int width, int height);

    CBitmap m_bitmap;
    HGDIOBJ m_replaced = nullptr;
    SIZE m_size = {0, 0};
    DWORD* m_bits = nullptr;
};

class CClientDC : public CDC {
public:
    // The window's surface (GetDC; nullptr or a window-less object: the screen's, as GetDC
    // gives it); throws CResourceException if there is none.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

class CPaintDC : public CDC {
public:
    // BeginPaint on the window; EndPaint in the destructor.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
