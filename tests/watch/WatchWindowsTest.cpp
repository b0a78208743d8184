// clamtool.exe watch on Windows (under Wine in the tests): a capture that grows line by line and
// stops, the no-data alarm raised and cleared, the rows' line ends, the alarm command run through cmd.
#include "FileContent.h"
#include "TestWindows.h"
#include "WinePaths.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) { return ReadWholeFile(path.string()); }

bool WaitFor(const fs::path& path, const std::string& text, DWORD timeoutMs)
{
    return WaitUntil([&] { return ReadAll(path).find(text) != std::string::npos; }, timeoutMs);
}

TEST(WatchOnWindows, FollowsAGrowingCaptureAndRunsTheAlarmCommand)
{
    const fs::path folder = fs::temp_directory_path() / ("watch-win-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path capture = folder / "test.txt", out = folder / "out.txt", err = folder / "err.txt";

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outFile = ::CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    HANDLE errFile = ::CreateFileA(err.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    std::string line = "\"" + WindowsPath(CLAMTOOL_PATH) + "\" watch \"" + capture.string() +
                       "\" --period 0.2 --stale 0.2 --on-alarm \"\\\"" + WindowsPath(HOOK_HELPER) +
                       "\\\" echo CLAM_EVENT CLAM_PHASE\"";
    PROCESS_INFORMATION watch = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &watch))
        << line;
    ::CloseHandle(outFile);
    ::CloseHandle(errFile);

    EXPECT_TRUE(WaitFor(err, "waiting for the file to appear", 10000)) << ReadAll(err);
    for (int i = 0; i < 5; ++i) {
        std::ofstream(capture, std::ios::app | std::ios::binary) << "2024-05-01 12:00:0" << i << ",1,2,3\r\r\n";
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(WaitFor(out, ",no data,begin,", 10000)) << ReadAll(out) << ReadAll(err);
    std::ofstream(capture, std::ios::app | std::ios::binary) << "2024-05-01 12:00:09,1,2,3\r\r\n";
    EXPECT_TRUE(WaitFor(out, ",no data,end,", 10000)) << ReadAll(out);
    // CR LF as the rows of `events` have, not what the console's text mode would make of it.
    EXPECT_THAT(ReadAll(out), HasSubstr(",animals\r\n"));
    EXPECT_THAT(ReadAll(out), testing::Not(HasSubstr("\r\r\n")));
    EXPECT_TRUE(WaitFor(err, "hook: CLAM_PHASE=end", 10000)) << ReadAll(err);
    EXPECT_THAT(ReadAll(err), HasSubstr("hook: {\"time\":"));
    EXPECT_THAT(ReadAll(err), HasSubstr("hook: CLAM_EVENT=no data"));

    ::TerminateProcess(watch.hProcess, 0);
    ::WaitForSingleObject(watch.hProcess, 5000);
    ::CloseHandle(watch.hThread);
    ::CloseHandle(watch.hProcess);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
