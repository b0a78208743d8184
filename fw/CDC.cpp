#include "fw/CDC.h"

#include "fw/CWnd.h"
#include "fw/Exceptions.h"

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC dc)
{
    if (dc == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = dc;
    FwCountGdiHandle(+1);
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    if (dc != nullptr)
        FwCountGdiHandle(-1);
    m_hDC = nullptr;
    return dc;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    return ::DeleteDC(Detach());
}

void CDC::ReleaseBorrowed::operator()(CGdiObject* object) const
{
    object->m_hObject = nullptr;   // borrowed: never deleted here
    delete object;
}

template <class Object>
Object* CDC::Replaced(HGDIOBJ previous)
{
    if (previous == nullptr || previous == HGDI_ERROR)
        return nullptr;
    for (auto& borrowed : m_borrowed) {
        if (borrowed->m_hObject != previous)
            continue;
        if (auto* object = dynamic_cast<Object*>(borrowed.get()))
            return object;
        borrowed.reset(new Object);   // the handle value now names an object of another kind
        borrowed->m_hObject = previous;
        return static_cast<Object*>(borrowed.get());
    }
    m_borrowed.emplace_back(new Object);
    m_borrowed.back()->m_hObject = previous;
    return static_cast<Object*>(m_borrowed.back().get());
}

CPen* CDC::SelectObject(CPen* pen)
{
    return pen ? Replaced<CPen>(::SelectObject(m_hDC, pen->m_hObject)) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return brush ? Replaced<CBrush>(::SelectObject(m_hDC, brush->m_hObject)) : nullptr;
}

CFont* CDC::SelectObject(CFont* font)
{
    return font ? Replaced<CFont>(::SelectObject(m_hDC, font->m_hObject)) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return bitmap ? Replaced<CBitmap>(::SelectObject(m_hDC, bitmap->m_hObject)) : nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    if (!Attach(::GetDC(m_hWnd)))
        throw CResourceException();
}

CClientDC::~CClientDC()
{
    if (m_hDC != nullptr)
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
