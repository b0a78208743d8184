// clamtool.exe watch on Windows (under Wine in the tests): a capture that grows line by line and
// stops, the no-data alarm raised and cleared, the rows' line ends, the alarm command run through
// cmd; the capture renamed away and a new one made, as the monitor does at a new start.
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

// A folder of its own for test.txt and for what clamtool.exe watch prints on it (out.txt, err.txt);
// the watch is ended and the folder removed with the test.
struct WatchFolder {
    const fs::path folder = fs::temp_directory_path() / ("watch-win-" + std::to_string(std::random_device{}()));
    const fs::path capture = folder / "test.txt", out = folder / "out.txt", err = folder / "err.txt";
    PROCESS_INFORMATION process = {};

    WatchFolder() { fs::create_directories(folder); }
    ~WatchFolder()
    {
        if (process.hProcess) {
            ::TerminateProcess(process.hProcess, 0);
            ::WaitForSingleObject(process.hProcess, 5000);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // clamtool.exe watch test.txt OPTIONS
    bool Start(const std::string& options)
    {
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
        std::string line = "\"" + WindowsPath(CLAMTOOL_PATH) + "\" watch \"" + capture.string() + "\" " + options;
        const bool started =
            ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        ::CloseHandle(outFile);
        ::CloseHandle(errFile);
        return started;
    }
};

TEST(WatchOnWindows, FollowsAGrowingCaptureAndRunsTheAlarmCommand)
{
    WatchFolder watch;
    ASSERT_TRUE(watch.Start("--period 0.2 --stale 0.2 --on-alarm \"\\\"" + WindowsPath(HOOK_HELPER) +
                            "\\\" echo CLAM_EVENT CLAM_PHASE\""));
    const fs::path &capture = watch.capture, &out = watch.out, &err = watch.err;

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
}

// A whole instrument record at that time of 2024-05-01.
std::string Record(const char* time)
{
    std::string line = std::string("2024-05-01 ") + time + ",12.5,0.45,8.1,2.2,7.6,3.4,1.2,0";
    for (int clam = 0; clam < 16; ++clam)
        line += ",1800";
    return line + "\r\r\n";
}

// As the monitor keeps the capture at a new start: renamed beside itself in the middle of a long
// burst that clamtool.exe is reading, then a new one made. The rename works while the watch holds
// the file; the burst is read to its end (its last record, out of order, gives a clock step) before
// the new file is followed as a new acquisition.
TEST(WatchOnWindows, FollowsTheCaptureThroughTheMonitorsRenameAtANewStart)
{
    WatchFolder watch;
    std::ofstream(watch.capture, std::ios::binary) << Record("08:00:00");
    ASSERT_TRUE(watch.Start("--stale 600"));
    ASSERT_TRUE(WaitFor(watch.err, ": following", 10000)) << ReadAll(watch.err);

    constexpr int kBurst = 100000;
    {
        std::string burst;
        for (int i = 0; i < kBurst; ++i)
            burst += Record("09:00:00");
        burst += Record("07:00:00");
        std::ofstream(watch.capture, std::ios::app | std::ios::binary) << burst;
    }
    const fs::path kept = watch.capture.parent_path() / "test-20240501-090000.txt";
    ASSERT_TRUE(::MoveFileA(watch.capture.string().c_str(), kept.string().c_str())) << ::GetLastError();
    std::ofstream(watch.capture, std::ios::binary) << Record("10:00:00");

    ASSERT_TRUE(WaitFor(watch.out, ",new acquisition,begin,", 30000)) << ReadAll(watch.out) << ReadAll(watch.err);
    const std::string out = ReadAll(watch.out);
    const std::size_t step = out.find("," + std::to_string(kBurst + 2) + ",clock step,end,");
    ASSERT_NE(step, std::string::npos) << out << ReadAll(watch.err);
    EXPECT_LT(step, out.find(",new acquisition,begin,"));
}

}  // namespace
