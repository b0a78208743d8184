#include "ui/IbTabCtrl.h"

namespace {

// A page covers the control's window less its border and the strip of tabs. Fixed pixel counts:
// they follow neither the font nor the number of tabs.
constexpr int kPageInsetLeft = 3;
constexpr int kPageInsetTop = 25;
constexpr int kPageInsetRight = 4;
constexpr int kPageInsetBottom = 5;

}  // namespace

IMPLEMENT_DYNAMIC(CibTabCtrl, CTabCtrl)

BEGIN_MESSAGE_MAP(CibTabCtrl, CTabCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, &CibTabCtrl::OnClick)
    ON_WM_MOVE()
END_MESSAGE_MAP()

CibTabCtrl::CibTabCtrl() : m_current(-1) {}

void CibTabCtrl::AddTab(CString title, CWnd* page)
{
    m_titles.Add(title);
    m_pages.Add(page);
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(title));
    item.cchTextMax = title.GetLength();
    InsertItem(static_cast<int>(m_titles.GetSize() - 1), &item);
}

void CibTabCtrl::SelectTab(int index)
{
    m_current = index;
    if (!HasPage(index))
        return;
    // A selection made by message raises no click notification.
    SetCurSel(index);
    PlacePage(m_pages[index]);
}

void CibTabCtrl::OnClick(NMHDR*, LRESULT* result)
{
    m_current = GetCurSel();
    for (INT_PTR i = 0; i < m_pages.GetSize(); ++i)
        m_pages[i]->ShowWindow(SW_HIDE);
    if (HasPage(m_current))
        PlacePage(m_pages[m_current]);
    *result = 0;
}

void CibTabCtrl::OnMove(int, int)
{
    Default();
    if (HasPage(m_current))
        PlacePage(m_pages[m_current]);
}

bool CibTabCtrl::HasPage(int index) const
{
    return index >= 0 && index < m_pages.GetSize();
}

// The page goes to the bottom of the z-order; being owned by the main dialog, it still stays in
// front of it.
void CibTabCtrl::PlacePage(CWnd* page)
{
    RECT rect;
    GetWindowRect(&rect);
    page->SetWindowPos(&CWnd::wndBottom, rect.left + kPageInsetLeft, rect.top + kPageInsetTop,
                       (rect.right - rect.left) - (kPageInsetLeft + kPageInsetRight),
                       (rect.bottom - rect.top) - (kPageInsetTop + kPageInsetBottom), SWP_SHOWWINDOW);
    page->ShowWindow(SW_SHOW);
}
