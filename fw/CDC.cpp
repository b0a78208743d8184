#include "fw/CDC.h"

#include "fw/CWnd.h"
#include "fw/Exceptions.h"

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    if (GetSafeHdc() == nullptr || object == nullptr)
        return nullptr;
    HGDIOBJ replaced = ::SelectObject(m_hDC, object);
    return replaced == HGDI_ERROR ? nullptr : replaced;
}

BOOL CMemoryDC::Create(CDC* dc, int width, int height)
{
    Release();
    HDC reference = dc ? dc->GetSafeHdc() : nullptr;
    HDC surface = ::CreateCompatibleDC(reference);
    return Hold(surface, surface ? ::CreateCompatibleBitmap(reference, width, height) : nullptr, width, height);
}

BOOL CMemoryDC::CreateDIB(CDC* dc, int width, int height)
{
    Release();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC reference = dc ? dc->GetSafeHdc() : nullptr;
    HDC surface = ::CreateCompatibleDC(reference);
    HBITMAP bitmap = surface ? ::CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!Hold(surface, bitmap, width, height))
        return FALSE;
    m_bits = static_cast<DWORD*>(bits);
    return TRUE;
}

BOOL CMemoryDC::Hold(HDC dc, HBITMAP bitmap, int width, int height)
{
    CDC surface;
    surface.Attach(dc);
    m_bitmap.Attach(bitmap);
    HGDIOBJ replaced = surface.SelectObject(m_bitmap);
    if (replaced == nullptr) {
        m_bitmap.DeleteObject();
        return FALSE;   // the surface goes with its wrapper
    }
    Attach(surface.Detach());
    m_replaced = replaced;
    m_size = {width, height};
    return TRUE;
}

void CMemoryDC::Release()
{
    if (IsMade())
        SelectObject(m_replaced);
    DeleteDC();
    m_bitmap.DeleteObject();
    m_replaced = nullptr;
    m_size = {0, 0};
    m_bits = nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    if (!Attach(::GetDC(m_hWnd)))
        throw CResourceException();
}

CClientDC::~CClientDC()
{
    if (GetSafeHdc() != nullptr)
        ::ReleaseDC(m_hWnd, Detach());
}

CPaintDC::CPaintDC(CWnd* wnd) : m_ps(), m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}
