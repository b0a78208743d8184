/*
 * Puts plain text into a TCITEMA and passes it to the other InsertItem.
 */
#include "fw/CTabCtrl.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

LONG CTabCtrl::InsertItem(int item, LPCSTR text)
{
    TCITEMA tabItem = {};
    tabItem.mask = TCIF_TEXT;
    tabItem.pszText = const_cast<LPSTR>(text);
    return InsertItem(item, &tabItem);
}
