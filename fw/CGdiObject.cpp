/*
 * Makes graphics objects and hands them to Attach, which refuses a null handle and so reports
 * failed creation.
 */
#include "fw/CGdiObject.h"

#include "fw/CDC.h"
#include "fw/Exceptions.h"

CPen::CPen(int penStyle, int width, COLORREF color)
{
    if (!CreatePen(penStyle, width, color))
        throw CResourceException();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}
