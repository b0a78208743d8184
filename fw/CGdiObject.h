// CGdiObject and its kinds CPen, CBrush, CFont, CBitmap: each owns one graphics object and
// deletes it in its destructor.
#pragma once

#include "fw/COwnedHandle.h"

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    COwnedHandle<HGDIOBJ, ::DeleteObject> m_hObject;

    // Takes ownership of handle; FALSE (and nothing taken) if it is null or one is already held.
    BOOL Attach(HGDIOBJ handle) { return m_hObject.Attach(handle); }
    // Gives up ownership without deleting.
    HGDIOBJ Detach() { return m_hObject.Detach(); }
    BOOL DeleteObject() { return m_hObject.Delete(); }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // Throws CResourceException if the pen cannot be made.
    CPen(int penStyle, int width, COLORREF color);
    BOOL CreatePen(int penStyle, int width, COLORREF color) { return Attach(::CreatePen(penStyle, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
};

class CBrush : public CGdiObject {
public:
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR faceName)
    {
        return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
    }
    operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
};
