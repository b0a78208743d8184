// The program entry of GUI programs: a global application object, InitInstance, the end.
#include "fw/Fw.h"

#include "TestWindows.h"
#include "WinePaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgramEntry, CallsInitInstanceAndEndsWhenItReturnsFalse)
{
    // The quotes keep a path with spaces together, and the string is not const because
    // CreateProcess takes a writable command line.
    std::string command = "\"" + WindowsPath(FW_ENTRY_PROBE) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process))
        << command;
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    // A program that hangs is ended here, and both handles are closed before the assertion below
    // can leave the test.
    if (waited != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the program did not end after InitInstance returned FALSE";
    // The probe returns 42 from ExitInstance only if its checks in InitInstance held; otherwise it
    // returns 1.
    EXPECT_EQ(42u, exitCode);
}

// The application object registers itself while it lives; its name defaults to the executable's.
TEST(ApplicationObject, RegistersItselfAndNamesTheApplication)
{
    // The test program has no global application object, so the one made below is the only one
    // registered.
    ASSERT_EQ(nullptr, AfxGetApp());
    {
        CWinApp app;
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_STREQ("fw_tests", app.m_pszAppName);
        EXPECT_EQ(nullptr, app.m_pMainWnd);
    }
    // The destructor has withdrawn the registration, which lets a second object take its place.
    EXPECT_EQ(nullptr, AfxGetApp());
    CWinApp named("Named");
    EXPECT_STREQ("Named", AfxGetAppName());
}

TEST(WindowClass, RegisteredOncePerStyleAndKept)
{
    const char* first = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    ASSERT_NE(nullptr, first);
    // Compares the pointers, not the text: the same style gives back the very same stored name.
    EXPECT_EQ(first, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW));
    const char* other = AfxRegisterWndClass(0);
    ASSERT_NE(nullptr, other);
    EXPECT_STRNE(first, other);
    WNDCLASSA wc = {};
    ASSERT_TRUE(::GetClassInfoA(AfxGetInstanceHandle(), first, &wc));
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), wc.style);
    // Without a background brush the system erases nothing, so windows of this class have to paint
    // their whole client area.
    EXPECT_EQ(nullptr, wc.hbrBackground);
    EXPECT_EQ(nullptr, wc.hCursor);
}

}   // namespace
