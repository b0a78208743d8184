// CDC: a drawing surface (device context); CClientDC and CPaintDC: a window's surface for
// drawing at any time and for painting.
#pragma once

#include "fw/CGdiObject.h"
#include "fw/CString.h"

#include <memory>
#include <vector>

class CWnd;

class CDC {
public:
    CDC() = default;
    // Deletes a surface the object holds.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    // Takes ownership of dc; FALSE (and nothing taken) if it is null or one is already held.
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }
    // A memory surface compatible with dc (nullptr: the screen).
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

    // Each returns the object it replaced (nullptr if nothing was selected). The returned object
    // does not own its handle; it stays valid as long as this CDC.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource, rop);
    }
    void FillRect(LPCRECT rect, CBrush* brush)
    {
        ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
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

private:
    struct ReleaseBorrowed {
        void operator()(CGdiObject* object) const;
    };
    template <class Object>
    Object* Replaced(HGDIOBJ previous);

    std::vector<std::unique_ptr<CGdiObject, ReleaseBorrowed>> m_borrowed;   // wrappers of replaced objects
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
