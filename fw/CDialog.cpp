#include "fw/CDialog.h"

#include "fw/CWinApp.h"

#include <cstring>

namespace {

const DLGTEMPLATE* LoadDialogTemplate(UINT templateId)
{
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC resource = ::FindResourceA(instance, MAKEINTRESOURCEA(templateId), reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
    return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

// True when the template leaves the dialog's place open: at 0, 0 and without DS_CENTER.
bool HasNoPosition(const DLGTEMPLATE* tmpl)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(tmpl);
    WORD header[2];
    std::memcpy(header, bytes, sizeof header);
    const bool extended = header[0] == 1 && header[1] == 0xFFFF;
    // Extended: version, signature, help id, ex-style, style, count, x, y; standard: style, ex-style, count, x, y.
    DWORD style;
    short position[2];
    std::memcpy(&style, bytes + (extended ? 12 : 0), sizeof style);
    std::memcpy(position, bytes + (extended ? 18 : 10), sizeof position);
    return position[0] == 0 && position[1] == 0 && (style & DS_CENTER) == 0;
}

}   // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

BOOL CDialog::CreateFromTemplate(HWND owner)
{
    const DLGTEMPLATE* tmpl = LoadDialogTemplate(m_templateId);
    if (tmpl == nullptr || m_hWnd != nullptr)
        return FALSE;
    m_centreOnInit = m_inModalLoop && HasNoPosition(tmpl);
    HWND created;
    {
        CreationScope scope(this);
        created = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), tmpl, owner, &DialogProc,
                                               reinterpret_cast<LPARAM>(this));
    }
    m_centreOnInit = false;
    return FinishCreation(created);
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd != nullptr)
        return -1;   // the object already has its (modeless) window
    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    const bool disableOwner = owner != nullptr && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    m_inModalLoop = true;
    m_endModal = false;
    m_modalResult = -1;
    if (CreateFromTemplate(owner))
        RunModalLoop();
    m_inModalLoop = false;
    // The owner first, so that it becomes the active window when the dialog goes.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        DestroyWindow();
    }
    return m_modalResult;
}

void CDialog::RunModalLoop()
{
    bool shown = IsWindowVisible() != FALSE;
    MSG msg;
    while (!m_endModal && m_hWnd != nullptr) {
        // A dialog that its template does not show appears when the queue first runs dry.
        if (!shown && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ShowWindow(SW_SHOWNORMAL);
            shown = true;
        }
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));   // for the loop that owns it
            break;
        }
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

BOOL CDialog::Create(UINT templateId, CWnd* owner)
{
    m_templateId = templateId;
    if (owner != nullptr)
        m_pParentWnd = owner;
    return CreateFromTemplate(m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
}

void CDialog::EndDialog(int result)
{
    m_modalResult = result;
    if (m_inModalLoop)
        m_endModal = true;
    if (m_hWnd != nullptr)
        ::EndDialog(m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}

void CDialog::CentreInWorkArea()
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    RECT rect;
    GetWindowRect(&rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A dialog larger than the work area keeps its top left corner (and title bar) on screen.
    int x = work.left + (work.right - work.left - width) / 2;
    int y = work.top + (work.bottom - work.top - height) / 2;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog's window is routed through the layer's window procedure, which passes what its map
// does not handle to the dialog manager, which calls this procedure: it only starts the dialog.
INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    return Guarded(hWnd, message, [dialog] {
        const BOOL focusDefault = dialog->OnInitDialog();
        if (dialog->m_centreOnInit)
            dialog->CentreInWorkArea();
        return static_cast<LRESULT>(focusDefault);
    });
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd != nullptr)
        return;
    control.SubclassWindow(::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id));
}
