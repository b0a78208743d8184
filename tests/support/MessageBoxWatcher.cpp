/*
 * Finds message boxes of this process by enumerating top-level windows, reads their contents and
 * optionally presses OK. The watcher's thread takes one box per enumeration, remembers its handle
 * so that it is not taken twice, and stops when enough boxes were seen or the shared time limit
 * has passed. The results carry no lock: Wait joins the thread before it hands them out.
 * ReadMessageBox needs no watcher and can be called on its own.
 */
#include "MessageBoxWatcher.h"

#include <algorithm>

namespace {

struct FindContext {
    const MessageBoxWatcher::Options* options;
    const std::vector<HWND>* handled;
    HWND found;
};

std::string WindowText(HWND hWnd)
{
    // Text beyond 2047 characters is cut off, so an expected text longer than that can never
    // match.
    char text[2048] = {};
    ::GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

bool IsPushButton(HWND hWnd)
{
    char cls[32] = {};
    ::GetClassNameA(hWnd, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") != 0)
        return false;
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // before comparing. Check boxes, radio buttons and group boxes share the class "Button" and
    // are dropped here.
    const LONG type = ::GetWindowLongA(hWnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The message box shows its icon in a visible icon static; the system's icons are shared, so the
// handle equals the one LoadIcon gives this process.
MessageBoxIcon IconOf(HWND box)
{
    MessageBoxIcon icon = MessageBoxIcon::None;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        ::GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") != 0 || (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON ||
            !::IsWindowVisible(child))
            continue;
        HICON shown = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
        if (shown == nullptr)
            continue;
        if (shown == ::LoadIconA(nullptr, IDI_ERROR))
            icon = MessageBoxIcon::Error;
        else if (shown == ::LoadIconA(nullptr, IDI_WARNING))
            icon = MessageBoxIcon::Warning;
        else if (shown == ::LoadIconA(nullptr, IDI_INFORMATION))
            icon = MessageBoxIcon::Information;
        else if (shown == ::LoadIconA(nullptr, IDI_QUESTION))
            icon = MessageBoxIcon::Question;
        else
            icon = MessageBoxIcon::Other;
    }
    return icon;
}

BOOL CALLBACK FindBox(HWND hWnd, LPARAM param)
{
    auto* context = reinterpret_cast<FindContext*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(hWnd, &process);
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(hWnd))
        return TRUE;
    char cls[16] = {};
    ::GetClassNameA(hWnd, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") != 0 || ::GetDlgItem(hWnd, 0xFFFF) == nullptr)
        return TRUE;
    // A box can stay visible after it was read, when OK is not pressed or closing takes time;
    // without this test it would be collected again.
    if (std::find(context->handled->begin(), context->handled->end(), hWnd) != context->handled->end())
        return TRUE;
    const MessageBoxWatcher::Options& o = *context->options;
    if (!o.caption.empty() && WindowText(hWnd) != o.caption)
        return TRUE;
    if (!o.text.empty() && WindowText(::GetDlgItem(hWnd, 0xFFFF)) != o.text)
        return TRUE;
    // FALSE ends the enumeration at the first match, so the caller handles one box and then
    // searches afresh.
    context->found = hWnd;
    return FALSE;
}

}   // namespace

const char* ToString(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::None: return "none";
    case MessageBoxIcon::Error: return "error";
    case MessageBoxIcon::Warning: return "warning";
    case MessageBoxIcon::Information: return "information";
    case MessageBoxIcon::Question: return "question";
    case MessageBoxIcon::Other: return "other";
    }
    return "?";
}

MessageBoxInfo ReadMessageBox(HWND box)
{
    MessageBoxInfo info;
    info.found = true;
    info.box = box;
    info.caption = WindowText(box);
    info.text = WindowText(::GetDlgItem(box, 0xFFFF));
    info.icon = IconOf(box);
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (IsPushButton(child) && ::IsWindowVisible(child))
            info.buttonIds.push_back(::GetDlgCtrlID(child));
    info.owner = ::GetWindow(box, GW_OWNER);
    info.threadId = ::GetWindowThreadProcessId(box, nullptr);
    return info;
}

MessageBoxWatcher::MessageBoxWatcher(Options options) : m_options(std::move(options))
{
    m_thread = std::thread([this] { Watch(); });
}

MessageBoxWatcher::MessageBoxWatcher(const std::string& caption, const std::string& text, HWND wouldBeOwner,
                                     DWORD timeoutMs)
    : MessageBoxWatcher(Options{caption, text, wouldBeOwner, timeoutMs, 1, true})
{
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    // Wait may have joined the thread already, and joining a second time would throw.
    if (m_thread.joinable())
        m_thread.join();
}

const std::vector<MessageBoxInfo>& MessageBoxWatcher::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    // The thread appends to m_seen without a lock, so the list may be read only after the join
    // above.
    return m_seen;
}

MessageBoxInfo MessageBoxWatcher::WaitOne()
{
    const std::vector<MessageBoxInfo>& seen = Wait();
    return seen.empty() ? MessageBoxInfo{} : seen.front();
}

void MessageBoxWatcher::Watch()
{
    const DWORD start = ::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    auto timeLeft = [&] { return ::GetTickCount() - start < m_options.timeoutMs; };
    std::vector<HWND> handled;
    while (static_cast<int>(m_seen.size()) < m_options.count && timeLeft()) {
        FindContext context = {&m_options, &handled, nullptr};
        ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&context));
        if (context.found == nullptr) {
            ::Sleep(20);
            continue;
        }
        HWND box = context.found;
        handled.push_back(box);
        MessageBoxInfo info = ReadMessageBox(box);
        // Read before OK is posted, because a modal box enables its owner again as it closes.
        info.wouldBeOwnerEnabled = m_options.wouldBeOwner != nullptr && ::IsWindowEnabled(m_options.wouldBeOwner);
        if (m_options.pressOk) {
            // A posted command works whether or not the box is the active window.
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
            // Waiting for the box to go uses up the same time limit as the search. If it runs out
            // here, dismissed stays false, the box is still recorded and the outer loop ends.
            while (::IsWindow(box) && ::IsWindowVisible(box) && timeLeft())
                ::Sleep(10);
            info.dismissed = !::IsWindow(box) || !::IsWindowVisible(box);
        }
        m_seen.push_back(std::move(info));
    }
}
