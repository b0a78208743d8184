#include "fw/CWnd.h"

#include "fw/CWinApp.h"

#include <unordered_map>

namespace {

// The windows of the process that objects manage, and their objects. Looked up for every message
// the layer routes or pre-translates, so it stays in the process: a window property would cost a
// round trip to the window server on platforms that keep properties there. An entry goes when
// its window is destroyed (routed windows) or its object lets go of it.
class WindowMap {
public:
    CWnd* Find(HWND hWnd)
    {
        ::AcquireSRWLockShared(&m_lock);
        const auto found = m_objects.find(hWnd);
        CWnd* wnd = found == m_objects.end() ? nullptr : found->second;
        ::ReleaseSRWLockShared(&m_lock);
        return wnd;
    }
    // False if the window has an object already.
    bool Add(HWND hWnd, CWnd* wnd)
    {
        ::AcquireSRWLockExclusive(&m_lock);
        const bool added = m_objects.emplace(hWnd, wnd).second;
        ::ReleaseSRWLockExclusive(&m_lock);
        return added;
    }
    // A window that has just been made, or that wnd now routes: any earlier entry is stale.
    void Set(HWND hWnd, CWnd* wnd)
    {
        ::AcquireSRWLockExclusive(&m_lock);
        m_objects[hWnd] = wnd;
        ::ReleaseSRWLockExclusive(&m_lock);
    }
    void Remove(HWND hWnd, const CWnd* wnd)
    {
        ::AcquireSRWLockExclusive(&m_lock);
        const auto found = m_objects.find(hWnd);
        if (found != m_objects.end() && found->second == wnd)
            m_objects.erase(found);
        ::ReleaseSRWLockExclusive(&m_lock);
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::unordered_map<HWND, CWnd*> m_objects;
};

// Never destroyed: objects of static storage may let go of their windows after it would be.
WindowMap& Windows()
{
    static WindowMap* const windows = new WindowMap;
    return *windows;
}

// The message being handled on this thread, for Default().
struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local CurrentMessage t_current = {0, 0, 0};

// The object whose window is being created on this thread; taken by the creation hook.
thread_local CWnd* t_creating = nullptr;

}   // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const CWnd CWnd::wndBottom(HWND_BOTTOM);

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr), m_routed(false), m_ownsWindow(false) {}

CWnd::CWnd(HWND foreign) : m_hWnd(foreign), m_pfnSuper(nullptr), m_routed(false), m_ownsWindow(false) {}

CWnd::~CWnd()
{
    if (m_hWnd == nullptr || FromHandlePermanent(m_hWnd) != this)
        return;
    if (m_ownsWindow)
        ::DestroyWindow(m_hWnd);   // its WM_NCDESTROY unbinds the object
    else if (m_routed)
        UnsubclassWindow();
    else
        Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? Windows().Find(hWnd) : nullptr;
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (hWnd == nullptr || m_hWnd != nullptr || !::IsWindow(hWnd) || !Windows().Add(hWnd, this))
        return FALSE;
    m_hWnd = hWnd;
    // Default() of an attached window runs the window's own procedure.
    m_pfnSuper = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr)
        Windows().Remove(hWnd, this);
    Unbind();
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    Route(hWnd, false);
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_routed && m_pfnSuper != nullptr &&
        ::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&RoutedWindowProc))
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    return Detach();
}

void CWnd::Route(HWND hWnd, bool owns)
{
    m_hWnd = hWnd;
    Windows().Set(hWnd, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RoutedWindowProc)));
    m_routed = true;
    m_ownsWindow = owns;
}

void CWnd::Unbind()
{
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    m_routed = false;
    m_ownsWindow = false;
    m_itemWrappers.clear();
}

CWnd::CreationScope::CreationScope(CWnd* wnd) : m_previous(t_creating)
{
    t_creating = wnd;
    m_hook = ::SetWindowsHookExA(WH_CBT, &CWnd::CreationHook, nullptr, ::GetCurrentThreadId());
}

CWnd::CreationScope::~CreationScope()
{
    if (m_hook != nullptr)
        ::UnhookWindowsHookEx(m_hook);
    t_creating = m_previous;
}

LRESULT CALLBACK CWnd::CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_creating != nullptr) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        // The input-method window that the system may create for the thread is not ours.
        if ((::GetClassLongPtrA(hWnd, GCL_STYLE) & CS_IME) == 0) {
            CWnd* wnd = t_creating;
            t_creating = nullptr;
            wnd->Route(hWnd, true);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CWnd::FinishCreation(HWND created)
{
    if (created == nullptr) {
        // A window that failed after the hook took it is gone; forget it.
        if (m_hWnd != nullptr && !::IsWindow(m_hWnd))
            Unbind();
        return FALSE;
    }
    if (m_hWnd == nullptr)   // the hook could not be installed: route from here on
        Route(created, true);
    return m_hWnd == created;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
    if (m_hWnd != nullptr)
        return FALSE;
    HWND created;
    {
        CreationScope scope(this);
        created = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu,
                                    AfxGetInstanceHandle(), param);
    }
    return FinishCreation(created);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

CWnd* CWnd::GetDlgItem(int id)
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(item))
        return wnd;
    for (const auto& wrapper : m_itemWrappers)
        if (wrapper->m_hWnd == item)
            return wrapper.get();
    m_itemWrappers.push_back(std::unique_ptr<CWnd>(new CWnd(item)));
    return m_itemWrappers.back().get();
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

namespace {

// A control that shows a hot look under the pointer asks to hear of the hover after a very short
// time (the push button: 1 ms) and of the pointer leaving. The hover comes once; after it, Wine
// keeps polling the pointer at that short period until the pointer leaves, some 100 timer
// messages a second, each with its round trips to the Wine server, while the pointer rests on a
// button. Asking for the leave alone polls at the system's hover period instead (400 ms unless
// set otherwise), so the hot look ends that much later under Wine; the control gets the same
// messages, and where the leave is not polled for (Windows) nothing changes.
void TrackLeaveAlone(HWND hWnd)
{
    TRACKMOUSEEVENT tracking = {sizeof tracking, TME_QUERY, nullptr, 0};
    UINT hoverTime = 0;
    if (!::TrackMouseEvent(&tracking) || tracking.hwndTrack != hWnd ||
        (tracking.dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT)) != TME_LEAVE ||
        !::SystemParametersInfoA(SPI_GETMOUSEHOVERTIME, 0, &hoverTime, 0) || tracking.dwHoverTime >= hoverTime)
        return;
    tracking = {sizeof tracking, TME_LEAVE, hWnd, HOVER_DEFAULT};
    ::TrackMouseEvent(&tracking);
}

}   // namespace

BOOL AfxPreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_MOUSEHOVER)
        TrackLeaveAlone(msg->hwnd);
    for (HWND hWnd = msg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd))
        if (CWnd* wnd = CWnd::FromHandlePermanent(hWnd))
            if (wnd->PreTranslateMessage(msg))
                return TRUE;
    return FALSE;
}

LRESULT CWnd::Default()
{
    if (m_hWnd == nullptr)
        return 0;
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::ReflectToChild(HWND child, UINT message, UINT code, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    CWnd* control = FromHandlePermanent(child);
    if (control == nullptr || control == this)
        return FALSE;
    const FwMsgEntry* entry = control->FindMessageEntry(FW_REFLECT_BASE + message, code, 0);
    if (entry == nullptr)
        return FALSE;
    *result = entry->call(control, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UINT code = 0;
    UINT id = 0;
    if (message == WM_COMMAND) {
        HWND control = reinterpret_cast<HWND>(lParam);
        id = LOWORD(wParam);
        code = control ? HIWORD(wParam) : 0;   // menu items and accelerators are plain commands
        if (control && ReflectToChild(control, message, code, wParam, lParam, result))
            return TRUE;
    } else if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        id = static_cast<UINT>(header->idFrom);
        code = header->code;
        if (ReflectToChild(header->hwndFrom, message, code, wParam, lParam, result))
            return TRUE;
    }
    if (const FwMsgEntry* entry = FindMessageEntry(message, code, id)) {
        *result = entry->call(this, wParam, lParam);
        return TRUE;
    }
    // Commands that no window handles go to the application.
    if (message == WM_COMMAND) {
        CWinApp* app = AfxGetApp();
        if (app != nullptr && app->OnCmdMsg(id, code)) {
            *result = 0;
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::ReportHandlerFailure(HWND hWnd, UINT message, const char* what)
{
    switch (message) {
    case WM_NCCREATE:
        return FALSE;
    case WM_CREATE:
        return -1;
    case WM_PAINT:
        ::ValidateRect(hWnd, nullptr);
        break;
    default:
        break;
    }
    ::MessageBoxA(nullptr, what ? what : "An unexpected error occurred while a window handled a message.",
                  AfxGetAppName(), MB_OK | MB_ICONERROR);
    return 0;
}

LRESULT CALLBACK CWnd::RoutedWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (wnd == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);

    const CurrentMessage outer = t_current;
    t_current = {message, wParam, lParam};
    const LRESULT result = Guarded(hWnd, message, [&] { return wnd->WindowProc(message, wParam, lParam); });
    t_current = outer;

    if (message == WM_NCDESTROY) {
        Windows().Remove(hWnd, wnd);
        wnd->Unbind();
        wnd->PostNcDestroy();
    }
    return result;
}
