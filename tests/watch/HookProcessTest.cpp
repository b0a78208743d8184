// The operator's command run through the system's shell, with a helper program standing in for
// it so that the same cases run on both platforms.
#include "tool/platform/HookProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#ifdef _WIN32
#include "WinePaths.h"

#include <windows.h>
#else
#include <csignal>
#include <fstream>
#endif

using namespace std::chrono_literals;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// The helper as the shell names it.
std::string Helper()
{
#ifdef _WIN32
    return "\"" + WindowsPath(HOOK_HELPER) + "\"";
#else
    return "'" + std::string(HOOK_HELPER) + "'";
#endif
}

std::string Lines(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

bool ProcessGone(long id)
{
#ifdef _WIN32
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process)
        return true;
    const bool ended = ::WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
#else
    // Killed and not yet reaped by whoever inherited it counts as gone.
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (!(stat >> pid >> name >> state) || state == "Z")
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
#endif
}

TEST(HookProcess, TheEventArrivesOnStandardInputAndInTheEnvironment)
{
    const HookOutcome outcome = RunHook(Helper() + " echo CLAM_EVENT CLAM_TIME CLAM_UNSET_HERE",
                                        {{"CLAM_EVENT", "no-data"}, {"CLAM_TIME", "2024-05-01T12:00:00"}},
                                        "{\"event\":\"no-data\"}\n", 10s, 4096);
    ASSERT_EQ(outcome.end, HookOutcome::End::Exited) << outcome.error;
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(Lines(outcome.output), "{\"event\":\"no-data\"}\nCLAM_EVENT=no-data\nCLAM_TIME=2024-05-01T12:00:00\n"
                                     "CLAM_UNSET_HERE=(unset)\n");
}

// Whatever the data holds, it reaches the command as data: nothing in it is run.
TEST(HookProcess, ShellMetacharactersInTheDataNeverRun)
{
    const fs::path marker = fs::temp_directory_path() / ("hook-marker-" + std::to_string(std::random_device{}()));
    const std::string mark = Helper() + " mark " + marker.string();
    const std::string evil = "$(" + mark + ") `" + mark + "` ; " + mark + " | " + mark + " & " + mark + " \" ' > " +
                             marker.string() + " ^& %CLAM_EVENT% !CLAM_EVENT! \n" + mark;
    const HookOutcome outcome = RunHook(Helper() + " echo CLAM_EVIL", {{"CLAM_EVIL", evil}, {"CLAM_EVENT", mark}},
                                        evil + "\n", 10s, 65536);
    ASSERT_EQ(outcome.end, HookOutcome::End::Exited) << outcome.error;
    EXPECT_EQ(Lines(outcome.output), evil + "\nCLAM_EVIL=" + evil + "\n");
    EXPECT_FALSE(fs::exists(marker));
#ifndef _WIN32
    // Through the shell's own expansion too, as an operator's script reads it.
    const HookOutcome expanded = RunHook("printf '%s' \"$CLAM_EVIL\"; IFS= read -r line; printf '%s' \"$line\"",
                                         {{"CLAM_EVIL", evil}}, evil + "\n", 10s, 65536);
    EXPECT_EQ(expanded.output, evil + evil.substr(0, evil.find('\n')));
    EXPECT_FALSE(fs::exists(marker));
#endif
    fs::remove(marker);
}

TEST(HookProcess, FailuresAreToldApart)
{
    const HookOutcome failed = RunHook(Helper() + " exit 3", {}, "{}\n", 10s, 4096);
    EXPECT_EQ(failed.end, HookOutcome::End::Exited);
    EXPECT_EQ(failed.code, 3);

    const HookOutcome missing = RunHook("no-such-command-here --option", {}, "{}\n", 10s, 4096);
    EXPECT_EQ(missing.end, HookOutcome::End::Exited);
    EXPECT_EQ(missing.code, CommandNotFoundStatus());
    EXPECT_THAT(missing.output, HasSubstr("no-such-command-here"));
}

TEST(HookProcess, OutputBeyondWhatIsKeptIsCountedAndDoesNotHoldItUp)
{
    const auto start = std::chrono::steady_clock::now();
    const HookOutcome outcome = RunHook(Helper() + " flood 8000000", {}, "{}\n", 30s, 4096);
    EXPECT_EQ(outcome.end, HookOutcome::End::Exited);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.output, std::string(4096, 'x'));
    EXPECT_EQ(outcome.outputBytes, 8000000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST(HookProcess, ACommandThatHangsIsEndedWithWhatItStarted)
{
    const auto start = std::chrono::steady_clock::now();
    const HookOutcome outcome = RunHook(Helper() + " hang 60 child", {}, "{}\n", 1500ms, 4096);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.end, HookOutcome::End::TimedOut);
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
    long child = 0;
    ASSERT_EQ(std::sscanf(outcome.output.c_str(), "child %ld", &child), 1) << outcome.output;
    EXPECT_TRUE(ProcessGone(child));
}

}  // namespace
