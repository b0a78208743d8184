// A control's tracking of the pointer through the layer's message loop: a push button under the
// pointer shows its hot look, goes on tracking only the pointer's leave once it has heard of the
// hover, and loses the hot look when the pointer leaves.
#include "fw/Fw.h"

#include "TestWindows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr UINT kSystemTimer = 0x0118;   // WM_SYSTIMER: the system's own timers, the pointer's polling among them

// The pointer goes back where it was at the end of the scope.
class SavedPointer {
public:
    SavedPointer() { ::GetCursorPos(&m_saved); }
    ~SavedPointer() { ::SetCursorPos(m_saved.x, m_saved.y); }
    SavedPointer(const SavedPointer&) = delete;
    SavedPointer& operator=(const SavedPointer&) = delete;

private:
    POINT m_saved = {0, 0};
};

// The system timer messages that reach this thread's queue in ms milliseconds, each dispatched
// as the layer's loops do.
int SystemTimersIn(DWORD ms)
{
    int count = 0;
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            count += msg.message == kSystemTimer;
            if (!AfxPreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return count;
}

TEST(PointerTracking, HotButtonTracksOnlyThePointersLeaveAtTheSystemsHoverPeriod)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))),
                              "Pointer tracking", WS_POPUP | WS_VISIBLE, 100, 100, 240, 120, nullptr, nullptr));
    HWND button = ::CreateWindowExA(0, "Button", "Hot", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 120, 40,
                                    host.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    PumpMessagesFor(100);
    auto hot = [&] { return (::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_HOT) != 0; };
    ASSERT_FALSE(hot());

    SavedPointer saved;
    RECT place;
    ::GetWindowRect(button, &place);
    ::SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    ASSERT_TRUE(PumpMessagesUntil(hot, 3000)) << "the button's hot look under the pointer";
    TRACKMOUSEEVENT tracking = {sizeof tracking, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(::TrackMouseEvent(&tracking));
    EXPECT_EQ(button, tracking.hwndTrack);
    EXPECT_EQ(static_cast<DWORD>(TME_LEAVE), tracking.dwFlags & (TME_HOVER | TME_LEAVE));
    UINT hoverTime = 0;
    ASSERT_TRUE(::SystemParametersInfoA(SPI_GETMOUSEHOVERTIME, 0, &hoverTime, 0));
    EXPECT_GE(tracking.dwHoverTime, hoverTime) << "polled for the leave no faster than the system's hover period";
    RecordProperty("system_timers_per_second_on_a_hot_button", std::to_string(SystemTimersIn(1000)));
    EXPECT_TRUE(hot());

    ::SetCursorPos(0, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !hot(); }, 3000)) << "the hot look goes with the pointer";
}

}   // namespace
