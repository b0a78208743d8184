// CibTabCtrl: the main window's tab control as a container of page windows, one page per tab.
#pragma once

#include "fw/Fw.h"

// The pages are popups owned by the main dialog, not children of the control, so the container
// itself keeps the current one over the control's display area: when a page is selected, when the
// control is clicked and whenever the main window moves. It keeps pointers only; whoever adds a
// page owns it.
class CibTabCtrl : public CTabCtrl {
    DECLARE_DYNAMIC(CibTabCtrl)
public:
    CibTabCtrl();

    // The control's window must be attached; the page is neither selected nor shown.
    void AddTab(CString title, CWnd* page);
    // Selects the tab and shows its page over the control; pages already shown stay shown.
    void SelectTab(int index);
    // The control's own moves, and the main dialog's, which it forwards: re-places the current page.
    void OnMove(int x, int y);

protected:
    void OnClick(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    bool HasPage(int index) const;
    void PlacePage(CWnd* page);

    CStringArray m_titles;
    CArray<CWnd*, CWnd*> m_pages;
    int m_current;
};
