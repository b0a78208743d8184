// Message maps: each kind of entry reaches its handler with its arguments, notifications go to
// the control's own object first, the rest falls back to the window's default processing.
#include "fw/Fw.h"

#include "TestWindows.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kButtonId = 1001;
constexpr int kPlainChildId = 1002;
constexpr int kReflectingChildId = 1003;
constexpr UINT kMenuCommand = 2001;

// Log shared by the window, child and application handlers in this file. It outlives each test, so
// whoever compares it must clear it first, as SetUp and the Subclassing test do.
std::vector<std::string> g_calls;

// Declared apart from its definition because GCC does not accept the attribute on a definition. It
// has the compiler check the arguments from the second on against the format in the first.
void Record(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void Record(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer: a longer entry would be cut to 255 characters and its terminator.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_calls.push_back(text);
}

// A control with an object of its own that handles two of its notifications itself. It has no
// entry for BN_CLICKED, so that one must pass on to the parent.
class CReflectingChild : public CWnd {
protected:
    void OnClick(NMHDR* header, LRESULT* result)
    {
        Record("child OnClick %u", static_cast<unsigned>(header->idFrom));
        *result = 42;
    }
    void OnChange() { Record("child OnChange"); }
    DECLARE_MESSAGE_MAP()
};

// The reflect entries take no control id: they match what this control itself would send to its
// parent.
BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
    ON_NOTIFY_REFLECT(NM_CLICK, &CReflectingChild::OnClick)
    ON_CONTROL_REFLECT(EN_CHANGE, &CReflectingChild::OnChange)
END_MESSAGE_MAP()

class CRecordingWnd : public CWnd {
public:
    // A shared system cursor, so nothing has to destroy it. It merely serves as a handle value
    // that the test can recognise.
    HCURSOR m_dragIcon = ::LoadCursorA(nullptr, IDC_ARROW);

protected:
    void OnPaint()
    {
        // Constructing the paint DC validates the update region. A WM_PAINT handler that did not
        // do so would get the message again and again.
        CPaintDC dc(this);
        Record("OnPaint");
    }
    void OnSize(UINT type, int cx, int cy)
    {
        // Hands the current message to the window's previous procedure before recording. The
        // Subclassing test relies on this to find WM_SIZE in g_originalMessages too.
        Default();
        Record("OnSize %u %d %d", type, cx, cy);
    }
    void OnMove(int x, int y) { Record("OnMove %d %d", x, y); }
    void OnTimer(UINT_PTR id) { Record("OnTimer %u", static_cast<unsigned>(id)); }
    void OnShowWindow(BOOL show, UINT status)
    {
        Default();
        Record("OnShowWindow %d %u", show, status);
    }
    HCURSOR OnQueryDragIcon()
    {
        Record("OnQueryDragIcon");
        // The handle travels back as the message's result, which the QueryDragIcon row compares
        // with m_dragIcon.
        return m_dragIcon;
    }
    void OnButton() { Record("OnButton"); }
    void OnChildCommand() { Record("parent OnChildCommand"); }
    void OnMenuCommand() { Record("OnMenuCommand"); }
    // Mapped for both the plain and the reflecting child. The recorded id tells which one it was,
    // and 7 differs from the child's 42, so the result also shows who answered.
    void OnPlainChildClick(NMHDR* header, LRESULT* result)
    {
        Record("parent OnPlainChildClick %u", static_cast<unsigned>(header->idFrom));
        *result = 7;
    }
    DECLARE_MESSAGE_MAP()
};

// The entries for kReflectingChildId compete with the child's own map. If the parent were asked
// first, its NM_CLICK entry would win and the reflected row would record "parent OnPlainChildClick
// 1003".
BEGIN_MESSAGE_MAP(CRecordingWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(kButtonId, &CRecordingWnd::OnButton)
    ON_BN_CLICKED(kReflectingChildId, &CRecordingWnd::OnChildCommand)
    ON_COMMAND(kMenuCommand, &CRecordingWnd::OnMenuCommand)
    ON_NOTIFY(NM_CLICK, kPlainChildId, &CRecordingWnd::OnPlainChildClick)
    ON_NOTIFY(NM_CLICK, kReflectingChildId, &CRecordingWnd::OnPlainChildClick)
END_MESSAGE_MAP()

class CHelpApp : public CWinApp {
protected:
    void OnHelpCommand() { Record("app OnHelp"); }
    DECLARE_MESSAGE_MAP()
};

// Stands at the end of the command route: CRecordingWnd has no entry for ID_HELP, so the command
// has to get here from the window.
BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
    ON_COMMAND(ID_HELP, &CHelpApp::OnHelpCommand)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test {
protected:
    // Creates the parent first, since the three children need its handle, and leaves g_calls empty
    // for the test body.
    void SetUp() override
    {
        g_calls.clear();
        // A pop-up: an overlapped window would get its first size notification only when shown.
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxRegisterWndClass(0), "Recording", WS_POPUP | WS_CAPTION, 10, 20, 300, 200,
                                   nullptr, nullptr));
        // Messages handled during CreateEx are set aside, so that the route tests compare against
        // what they send themselves.
        m_createCalls = g_calls;
        g_calls.clear();
        // A real system button without a CWnd object. On BM_CLICK it sends its own WM_COMMAND to
        // the parent, so that row covers a genuine notification and not a forged one.
        m_button = ::CreateWindowExA(0, "Button", "B", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, m_wnd.m_hWnd,
                                     reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
        m_plainChild = ::CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, m_wnd.m_hWnd,
                                         reinterpret_cast<HMENU>(kPlainChildId), nullptr, nullptr);
        // Unlike the two above, this child is created through an object, which is what lets its
        // notifications be reflected.
        ASSERT_TRUE(m_child.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD, 0, 0, 10, 10, m_wnd.m_hWnd,
                                     reinterpret_cast<HMENU>(kReflectingChildId)));
    }

    // Sends a control's notification by hand. The header may live on the stack because SendMessage
    // returns only after the handler has run, and the handler's *result comes back as the return
    // value.
    LRESULT Notify(HWND from, int id, UINT code)
    {
        NMHDR header = {from, static_cast<UINT_PTR>(id), code};
        return m_wnd.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }

    CRecordingWnd m_wnd;
    // Declared after m_wnd and therefore destroyed before it, so the child's object goes while the
    // parent window still exists.
    CReflectingChild m_child;
    HWND m_button = nullptr;
    HWND m_plainChild = nullptr;
    std::vector<std::string> m_createCalls;
};

TEST_F(MessageMapTest, CreationMessagesReachTheObjectBeforeCreateExReturns)
{
    // The handle must already lead to the object during creation, or the messages checked below
    // would have missed its map.
    EXPECT_EQ(&m_wnd, CWnd::FromHandlePermanent(m_wnd.m_hWnd));
    RECT client;
    m_wnd.GetClientRect(&client);
    // WM_SIZE carries the client area, which the caption makes smaller than the 300 by 200 asked
    // for, so the expected text is built from GetClientRect. The leading 0 is SIZE_RESTORED.
    const std::string size = "OnSize 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom);
    ASSERT_FALSE(m_createCalls.empty());
    EXPECT_EQ(size, m_createCalls.front());
}

// One route: send performs it on the fixture, calls is the complete log expected afterwards and
// result the expected return value. send takes the base fixture because MessageMapRoutes is
// defined further down and itself depends on this type.
struct RouteCase {
    const char* name;
    std::function<LRESULT(MessageMapTest*)> send;
    std::vector<std::string> calls;
    LRESULT result;
};

// Adds the parameter to the existing fixture. The static functions are public because the lambdas
// in the table are not members and cannot reach the fixture's protected parts. Their downcasts
// hold as long as the pointer is the running MessageMapRoutes test, which is what the test body
// passes.
class MessageMapRoutes : public MessageMapTest, public ::testing::WithParamInterface<RouteCase> {
public:
    static LRESULT Send(MessageMapTest* t, UINT message, WPARAM w, LPARAM l);
    static CRecordingWnd& Wnd(MessageMapTest* t) { return static_cast<MessageMapRoutes*>(t)->m_wnd; }
    static CReflectingChild& Child(MessageMapTest* t) { return static_cast<MessageMapRoutes*>(t)->m_child; }
    static HWND Button(MessageMapTest* t) { return static_cast<MessageMapRoutes*>(t)->m_button; }
    static HWND PlainChild(MessageMapTest* t) { return static_cast<MessageMapRoutes*>(t)->m_plainChild; }
    static LRESULT NotifyFrom(MessageMapTest* t, HWND from, int id, UINT code)
    {
        return static_cast<MessageMapRoutes*>(t)->Notify(from, id, code);
    }
};

LRESULT MessageMapRoutes::Send(MessageMapTest* t, UINT message, WPARAM w, LPARAM l)
{
    return Wnd(t).SendMessage(message, w, l);
}

TEST_P(MessageMapRoutes, EachEntryKindReachesItsHandler)
{
    const RouteCase& c = GetParam();
    const LRESULT result = c.send(this);
    // Compares the whole log, so a message that reached both the child and the parent, or one
    // handler twice, fails as well.
    EXPECT_EQ(c.calls, g_calls);
    EXPECT_EQ(c.result, result);
}

using M = MessageMapRoutes;
// The numbers follow from the packed arguments. MAKELPARAM(30, 40) with SIZE_MAXIMIZED, which is
// 2, gives "OnSize 2 30 40". For WM_MOVE, -5 is stored as the low word 0xFFFB and must be
// sign-extended, or OnMove would see 65531. SW_PARENTOPENING is 3. An accelerator differs from a
// menu command by the 1 in the high word and must reach the same handler.
INSTANTIATE_TEST_SUITE_P(
    Entries, MessageMapRoutes,
    ::testing::Values(
        RouteCase{"Size", [](MessageMapTest* t) { return M::Send(t, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(30, 40)); },
                  {"OnSize 2 30 40"}, 0},
        RouteCase{"MoveKeepsNegativeCoordinates",
                  [](MessageMapTest* t) { return M::Send(t, WM_MOVE, 0, MAKELPARAM(-5, 7)); }, {"OnMove -5 7"}, 0},
        RouteCase{"Timer", [](MessageMapTest* t) { return M::Send(t, WM_TIMER, 9, 0); }, {"OnTimer 9"}, 0},
        RouteCase{"ShowWindow",
                  [](MessageMapTest* t) { return M::Send(t, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING); },
                  {"OnShowWindow 1 3"}, 0},
        RouteCase{"QueryDragIconReturnsTheHandle",
                  [](MessageMapTest* t) {
                      // The handle's value is not known when the table is written, so the
                      // comparison is made here and its outcome, 1, is the expected result.
                      return M::Send(t, WM_QUERYDRAGICON, 0, 0) == reinterpret_cast<LRESULT>(M::Wnd(t).m_dragIcon);
                  },
                  {"OnQueryDragIcon"}, 1},
        RouteCase{"Paint", [](MessageMapTest* t) { return M::Send(t, WM_PAINT, 0, 0); }, {"OnPaint"}, 0},
        RouteCase{"ButtonClickFromTheControl",
                  [](MessageMapTest* t) { return ::SendMessageA(M::Button(t), BM_CLICK, 0, 0); }, {"OnButton"}, 0},
        RouteCase{"MenuCommand", [](MessageMapTest* t) { return M::Send(t, WM_COMMAND, kMenuCommand, 0); },
                  {"OnMenuCommand"}, 0},
        RouteCase{"AcceleratorCommand",
                  [](MessageMapTest* t) { return M::Send(t, WM_COMMAND, MAKEWPARAM(kMenuCommand, 1), 0); },
                  {"OnMenuCommand"}, 0},
        RouteCase{"NotifyReflectedToTheControlsObject",
                  [](MessageMapTest* t) { return M::NotifyFrom(t, M::Child(t).m_hWnd, kReflectingChildId, NM_CLICK); },
                  {"child OnClick 1003"}, 42},
        RouteCase{"NotifyOfAForeignControlGoesToTheParent",
                  [](MessageMapTest* t) { return M::NotifyFrom(t, M::PlainChild(t), kPlainChildId, NM_CLICK); },
                  {"parent OnPlainChildClick 1002"}, 7},
        RouteCase{"CommandReflectedToTheControlsObject",
                  [](MessageMapTest* t) {
                      // A control's WM_COMMAND has the id in the low word, the notification code
                      // in the high word and the control's handle in lParam. That handle is what
                      // identifies the child's object.
                      return M::Send(t, WM_COMMAND, MAKEWPARAM(kReflectingChildId, EN_CHANGE),
                                     reinterpret_cast<LPARAM>(M::Child(t).m_hWnd));
                  },
                  {"child OnChange"}, 0},
        RouteCase{"CommandTheControlDoesNotReflectGoesToTheParent",
                  [](MessageMapTest* t) {
                      // Same control, but a code its map lacks: the child declines and the
                      // parent's ON_BN_CLICKED entry takes it.
                      return M::Send(t, WM_COMMAND, MAKEWPARAM(kReflectingChildId, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(M::Child(t).m_hWnd));
                  },
                  {"parent OnChildCommand"}, 0},
        RouteCase{"UnhandledCommandGoesToTheApplication",
                  [](MessageMapTest* t) {
                      // Alive just for this send. An application object left behind would break
                      // tests that expect AfxGetApp() to be null.
                      CHelpApp app;
                      return M::Send(t, WM_COMMAND, ID_HELP, 0);
                  },
                  {"app OnHelp"}, 0},
        RouteCase{"UnmappedMessageGetsTheDefaultProcessing",
                  [](MessageMapTest* t) {
                      // WM_SETTEXT has no entry in the map, so the title changes only if the
                      // message gets through to the default procedure. The empty call list shows
                      // that no handler ran.
                      M::Send(t, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed"));
                      char text[32] = {};
                      ::GetWindowTextA(M::Wnd(t).m_hWnd, text, sizeof text);
                      return LRESULT(std::string(text) == "Renamed");
                  },
                  {}, 1}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// A window of someone else's class, with its own procedure, subclassed by an object.
std::vector<UINT> g_originalMessages;
// Notes just the two messages the test sends, since the system sends a window many others that
// would upset an exact comparison.
LRESULT CALLBACK OriginalProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE || message == WM_USER + 5)
        g_originalMessages.push_back(message);
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST(Subclassing, DefaultRunsTheWindowsOwnProcedureAndTheObjectGivesItBack)
{
    // This test has no fixture, so it clears the shared logs itself.
    g_calls.clear();
    g_originalMessages.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &OriginalProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = "ForeignClass";
    ::RegisterClassA(&wc);
    HWND foreign = ::CreateWindowExA(0, "ForeignClass", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                     wc.hInstance, nullptr);
    ASSERT_NE(nullptr, foreign);
    // Drops whatever creation itself may have logged.
    g_originalMessages.clear();
    {
        // The inner scope ends the object's life while the window lives on, so that the checks
        // after it see what the destructor left behind.
        CRecordingWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(foreign));
        CRecordingWnd second;
        EXPECT_FALSE(second.SubclassWindow(foreign)) << "a window has one object";
        ::SendMessageA(foreign, WM_SIZE, 0, MAKELPARAM(3, 4));        // handled, and passed on by Default()
        ::SendMessageA(foreign, WM_USER + 5, 0, 0);                   // not in the map: straight to the original
        // WM_SIZE shows up in both logs, because OnSize calls Default(). WM_USER + 5 has no entry
        // and shows up in the second log alone.
        EXPECT_EQ(std::vector<std::string>{"OnSize 0 3 4"}, g_calls);
        EXPECT_EQ((std::vector<UINT>{WM_SIZE, WM_USER + 5}), g_originalMessages);
    }
    EXPECT_TRUE(::IsWindow(foreign)) << "a subclassed window is not destroyed with its object";
    // Read with the A function to match RegisterClassA: across character sets Windows may return a
    // special handle in place of the procedure's address.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&OriginalProc), ::GetWindowLongPtrA(foreign, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(foreign));
    ::DestroyWindow(foreign);
}

TEST(WindowLifetime, CreatedWindowGoesWithItsObjectAndDestructionUnbinds)
{
    // Kept outside the scope, to ask about the window once its object is gone.
    HWND hWnd;
    {
        CWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        hWnd = wnd.m_hWnd;
        CWnd other;
        ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        // Copied first, because DestroyWindow sets m_hWnd to null and the lookup below needs the
        // old value.
        const HWND otherHwnd = other.m_hWnd;
        EXPECT_TRUE(other.DestroyWindow());
        EXPECT_EQ(nullptr, other.m_hWnd);
        EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(otherHwnd));
        // wnd still has its first window here. The refused call must leave that one bound, since
        // hWnd is expected to go with the object below.
        EXPECT_FALSE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
            << "one window per object";
    }
    EXPECT_FALSE(::IsWindow(hWnd));
    CWnd failed;
    // An unregistered class makes the creation fail, and the object must stay without a handle.
    EXPECT_FALSE(failed.CreateEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(nullptr, failed.m_hWnd);
}

// GetDlgItem of a child without an object of its own gives a wrapper that lasts as long as the
// window; the same wrapper on every call.
TEST(GetDlgItemTest, WrapperOfAForeignChildIsStableAndOwnObjectIsItself)
{
    CRecordingWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    // Created directly through the system, so no object belongs to it and GetDlgItem has to supply
    // one.
    HWND frame = ::CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 5, 6, 20, 10, parent.m_hWnd,
                                   reinterpret_cast<HMENU>(1007), nullptr, nullptr);
    CReflectingChild own;
    ASSERT_TRUE(own.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD, 0, 0, 10, 10, parent.m_hWnd,
                             reinterpret_cast<HMENU>(1008)));
    CWnd* item = parent.GetDlgItem(1007);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(frame, item->m_hWnd);
    // Callers may keep the pointer, so a second lookup must not produce another wrapper.
    EXPECT_EQ(item, parent.GetDlgItem(1007));
    EXPECT_EQ(&own, parent.GetDlgItem(1008));
    // No child has this id, and the answer is null rather than a wrapper around no window.
    EXPECT_EQ(nullptr, parent.GetDlgItem(1234));
    RECT rect;
    item->GetWindowRect(&rect);
    // Converts both corners of the rectangle, so the child comes back as it was created: left 5,
    // top 6, right 5 + 20 = 25, bottom 6 + 10 = 16.
    parent.ScreenToClient(&rect);
    EXPECT_EQ(5, rect.left);
    EXPECT_EQ(6, rect.top);
    EXPECT_EQ(25, rect.right);
    EXPECT_EQ(16, rect.bottom);
}

}   // namespace
