// CWnd: a window object. It wraps an HWND, and for windows it created or subclassed it routes
// the window's messages through its message map, falling back to the window's default processing.
#pragma once

#include "fw/MessageMap.h"

#include <exception>
#include <memory>
#include <vector>

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    // Destroys a window the object created; gives a subclassed window back its own procedure.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;

    // Insert-after value of SetWindowPos: the bottom of the z-order (HWND_BOTTOM).
    static const CWnd wndBottom;

    // The object that manages hWnd (created, subclassed or attached it), or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Attach binds the object to a window without routing the window's messages to it, so it
    // does not see the window's end: it stays bound until it detaches or is destroyed.
    // SubclassWindow also routes them (the window's own procedure stays its default processing).
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    // Creates a window routed to this object from its first message on: the size
    // notification sent during creation already reaches the message map.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL DestroyWindow();

    // The control's object, or a wrapper owned by this object that lives as long as its window.
    CWnd* GetDlgItem(int id);

    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    BOOL ShowWindow(int cmdShow) { return ::ShowWindow(m_hWnd, cmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc) { return ::SetTimer(m_hWnd, id, elapse, timerProc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }

    // Owned by this window; a window-less object shows it without an owner, so no window is
    // disabled. No caption: the application's name.
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

    // Gets keyboard messages meant for this window or its children before they are dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    // Default processing of the message being handled: the window's own procedure for a
    // subclassed control, the dialog default for a dialog, DefWindowProc for the layer's classes.
    LRESULT Default();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Last call for the object of a window that has just been destroyed.
    virtual void PostNcDestroy();

    // Routes the next window created on this thread to `wnd` from its first message,
    // for as long as the scope lasts.
    class CreationScope {
    public:
        explicit CreationScope(CWnd* wnd);
        ~CreationScope();
        CreationScope(const CreationScope&) = delete;
        CreationScope& operator=(const CreationScope&) = delete;

    private:
        HHOOK m_hook;
        CWnd* m_previous;
    };
    // After a creation call: the object holds the window that call returned, or none.
    BOOL FinishCreation(HWND created);

    // Runs a handler called from the system's window manager. An exception must not unwind
    // through the system's frames: it is reported in a message box without owner, and the
    // message gets the result that fails it (a creation fails, a paint is not asked for again).
    template <class Handler>
    static LRESULT Guarded(HWND hWnd, UINT message, Handler&& handler)
    {
        try {
            return handler();
        } catch (const std::exception& e) {
            return ReportHandlerFailure(hWnd, message, e.what());
        } catch (...) {
            return ReportHandlerFailure(hWnd, message, nullptr);
        }
    }

    DECLARE_MESSAGE_MAP()

private:
    explicit CWnd(HWND foreign);
    void Route(HWND hWnd, bool owns);
    void Unbind();
    static LRESULT CALLBACK RoutedWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT ReportHandlerFailure(HWND hWnd, UINT message, const char* what);
    BOOL ReflectToChild(HWND child, UINT message, UINT code, WPARAM wParam, LPARAM lParam, LRESULT* result);

    WNDPROC m_pfnSuper;   // the window's procedure before the layer's; nullptr: DefWindowProc
    bool m_routed;        // the layer's procedure is installed on the window
    bool m_ownsWindow;    // created through this object: destroyed with it
    std::vector<std::unique_ptr<CWnd>> m_itemWrappers;   // GetDlgItem wrappers of foreign children
};

// Offers msg to PreTranslateMessage of the window it is for and of that window's parents and
// owners, innermost first; TRUE if one of them consumed it. Message loops call it before dispatching.
// Once a control has heard of the hover it asked for, it goes on tracking only the pointer's leave.
BOOL AfxPreTranslateMessage(MSG* msg);
