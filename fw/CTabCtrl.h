// CTabCtrl: the common tab control ("SysTabControl32").
#pragma once

#include "fw/CWnd.h"

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    // Returns the new tab's index, or -1 on failure.
    LONG InsertItem(int item, TCITEMA* tabItem)
    {
        return static_cast<LONG>(SendMessage(TCM_INSERTITEMA, item, reinterpret_cast<LPARAM>(tabItem)));
    }
    LONG InsertItem(int item, LPCSTR text);
    // Returns the previously selected index, or -1. The control sends no TCN_SELCHANGE for this,
    // so the caller updates the page itself.
    int SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, item)); }
    int GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, TCM_GETCURSEL, 0, 0)); }
    int GetItemCount() const { return static_cast<int>(::SendMessageA(m_hWnd, TCM_GETITEMCOUNT, 0, 0)); }
};
