// Message boxes through CWnd::MessageBox: owner, caption, icon and the state of the would-be owner.
#include "fw/Fw.h"

#include "MessageBoxWatcher.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// One row of the suite below. withWindow picks both how the box is shown and what is expected of
// it: with a window the box has that owner and disables it while open, without one it has no owner
// and leaves the main window enabled.
struct BoxCase {
    const char* name;
    bool withWindow;         // shown by a CWnd that has a window
    const char* caption;     // nullptr: the application's name
    UINT type;
    MessageBoxIcon icon;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, OwnerCaptionIconAndOwnerState)
{
    const BoxCase& c = GetParam();
    TestParentWindow main("Would-be owner");
    ::ShowWindow(main.hwnd(), SW_SHOW);
    CWnd wnd;
    // Without Attach the object's m_hWnd stays null, which is the window-less case under test.
    if (c.withWindow) {
        ASSERT_TRUE(wnd.Attach(main.hwnd()));
    }

    const char* text = "Cannot Configure Communication Port";
    // The watcher has to be running before MessageBox is called, since that call blocks this
    // thread until the box is closed. The last argument is the window whose state
    // box.wouldBeOwnerEnabled reports.
    MessageBoxWatcher watcher(c.caption ? c.caption : AfxGetAppName(), text, main.hwnd());
    EXPECT_EQ(IDOK, wnd.MessageBox(text, c.caption, c.type));
    const MessageBoxInfo box = watcher.WaitOne();
    // Detached ahead of the first ASSERT, which returns from the test on failure and would leave
    // wnd bound to main's window when it is destroyed.
    if (c.withWindow)
        wnd.Detach();

    ASSERT_TRUE(box.found);
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(std::vector<int>{IDOK}, box.buttonIds);
    EXPECT_EQ(c.icon, box.icon) << ToString(box.icon);
    EXPECT_TRUE(box.dismissed);
    if (c.withWindow) {
        EXPECT_EQ(main.hwnd(), box.owner);
        EXPECT_FALSE(box.wouldBeOwnerEnabled) << "a box owned by the window is modal to it";
    } else {
        EXPECT_EQ(nullptr, box.owner);
        EXPECT_TRUE(box.wouldBeOwnerEnabled) << "a window-less object's box must leave the main window usable";
    }
    // By now the box is gone, so an owner disabled for its duration must be enabled again.
    EXPECT_TRUE(::IsWindowEnabled(main.hwnd()));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(BoxCase{"WindowlessError", false, "Error", MB_OK | MB_ICONERROR, MessageBoxIcon::Error},
                      BoxCase{"WindowlessAppCaption", false, nullptr, MB_OK, MessageBoxIcon::None},
                      BoxCase{"OwnedWarning", true, "Timeout", MB_OK | MB_ICONWARNING, MessageBoxIcon::Warning},
                      BoxCase{"OwnedAppCaption", true, nullptr, MB_OK, MessageBoxIcon::None}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(MessageBoxCaption, WithoutApplicationObjectIsTheExecutableName)
{
    // The fallback applies as long as no CWinApp object is alive, so this precondition is checked
    // first.
    ASSERT_EQ(nullptr, AfxGetApp());
    EXPECT_STREQ("fw_tests", AfxGetAppName());
}

// The reader thread's warning: a box of another thread, found and dismissed all the same.
TEST(MessageBoxWatcherTest, FindsBoxesOfOtherThreadsInOrder)
{
    MessageBoxWatcher::Options options;
    options.caption = "Error";
    options.count = 2;
    MessageBoxWatcher watcher(options);
    DWORD threadId = 0;
    // Each MessageBox call blocks until its box is dismissed, so the second box cannot appear
    // before the first is gone. That fixes the order of the entries in boxes.
    std::thread shower([&] {
        threadId = ::GetCurrentThreadId();
        CWnd none;
        none.MessageBox("GetCommState Error", "Error", MB_OK | MB_ICONERROR);
        none.MessageBox("Cannot Configure Communication Port", "Error", MB_OK | MB_ICONERROR);
    });
    // The join also makes threadId, written by the other thread, fit to be read below.
    shower.join();
    const std::vector<MessageBoxInfo>& boxes = watcher.Wait();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("GetCommState Error", boxes[0].text);
    EXPECT_EQ("Cannot Configure Communication Port", boxes[1].text);
    EXPECT_EQ(threadId, boxes[0].threadId);
}

}   // namespace
