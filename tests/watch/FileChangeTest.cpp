// The watch's wait against real files and folders: what ends it, and what does not.
#include "tool/platform/FileChange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = FileChange::Clock;

namespace {

class FileChangeTest : public testing::Test {
public:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("file-change-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
        m_path = (m_dir / "test.txt").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // How long a wait lasted while `act` ran on another thread a moment after it began.
    static Clock::duration WaitWhile(FileChange& change, Clock::time_point deadline, const std::function<void()>& act)
    {
        const Clock::time_point begin = Clock::now();
        std::thread actor([&act] {
            std::this_thread::sleep_for(50ms);
            act();
        });
        change.Wait(deadline);
        const Clock::duration lasted = Clock::now() - begin;
        actor.join();
        return lasted;
    }
    void Write(const std::string& path, const char* bytes) const { std::ofstream(path, std::ios::binary | std::ios::app) << bytes; }

    fs::path m_dir;
    std::string m_path;
};

// Far enough that a wait ended by it is not taken for one ended by the change.
constexpr auto kFar = 20s;

TEST_F(FileChangeTest, EachChangeOfTheFileEndsTheWait)
{
    struct Case {
        const char* name;
        std::function<void(const FileChangeTest&)> before, change;
    };
    const Case cases[] = {
        {"created", nullptr, [](const FileChangeTest& t) { t.Write(t.m_path, "a\n"); }},
        {"written", [](const FileChangeTest& t) { t.Write(t.m_path, "a\n"); },
         [](const FileChangeTest& t) { t.Write(t.m_path, "b\n"); }},
        {"emptied", [](const FileChangeTest& t) { t.Write(t.m_path, "a\n"); },
         [](const FileChangeTest& t) { std::ofstream(t.m_path, std::ios::binary | std::ios::trunc); }},
        {"renamed away", [](const FileChangeTest& t) { t.Write(t.m_path, "a\n"); },
         [](const FileChangeTest& t) { fs::rename(t.m_path, t.m_dir / "test-20260301-080000.txt"); }},
        {"removed", [](const FileChangeTest& t) { t.Write(t.m_path, "a\n"); }, [](const FileChangeTest& t) { fs::remove(t.m_path); }},
        {"made a folder", nullptr, [](const FileChangeTest& t) { fs::create_directory(t.m_path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
        fs::create_directories(m_dir);
        if (c.before)
            c.before(*this);
        FileChange change(m_path);
        EXPECT_EQ(change.Problem(), "");
        EXPECT_LT(WaitWhile(change, Clock::now() + kFar, [&] { c.change(*this); }), kFar / 2);
    }
}

TEST_F(FileChangeTest, OnlyTheFilesOwnChangesEndTheWait)
{
    FileChange change(m_path);
    const auto deadline = Clock::now() + 300ms;
    WaitWhile(change, deadline, [this] { Write((m_dir / "test.txt.watch-state").string(), "state\n"); });
    EXPECT_GE(Clock::now(), deadline);
}

TEST_F(FileChangeTest, WakeAndTheDeadlineEndTheWait)
{
    FileChange file(m_path), none("");
    for (FileChange* change : {&file, &none}) {
        EXPECT_LT(WaitWhile(*change, Clock::time_point::max(), [change] { change->Wake(); }), kFar);
        const auto deadline = Clock::now() + 100ms;
        change->Wait(deadline);
        EXPECT_GE(Clock::now(), deadline);
    }
    file.Wake();
    const auto begin = Clock::now();
    file.Wait(Clock::now() + kFar);
    EXPECT_LT(Clock::now() - begin, kFar / 2) << "a wake before the wait ends the next one";
}

// A folder that does not exist cannot be watched: the file is looked at every poll interval, until
// the folder appears and is watched from then on.
TEST_F(FileChangeTest, AMissingFolderIsPolledUntilItAppears)
{
    const fs::path folder = m_dir / "later";
    const std::string path = (folder / "test.txt").string();
    FileChange change(path);
    EXPECT_NE(change.Problem(), "");
    const auto begin = Clock::now();
    change.Wait(Clock::now() + kFar);
    EXPECT_LT(Clock::now() - begin, kFar / 2);

    fs::create_directory(folder);
    change.Wait(Clock::now() + kFar);
    EXPECT_EQ(change.Problem(), "");
    EXPECT_LT(WaitWhile(change, Clock::now() + kFar, [&] { Write(path, "a\n"); }), kFar / 2);
}

}  // namespace
