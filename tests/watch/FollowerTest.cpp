// The follower against a real file that a test writes, empties, replaces and takes away.
#include "tool/watch/Follower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Recorder : FollowerListener {
    std::vector<std::string> acquisitions{""};  // the bytes of each acquisition, in order
    std::string live;                            // the bytes handed over as live
    std::vector<std::string> notices;

    void OnBytes(const char* data, std::size_t size, bool isLive) override
    {
        acquisitions.back().append(data, size);
        if (isLive)
            live.append(data, size);
    }
    void OnNewAcquisition() override { acquisitions.emplace_back(); }
    void OnNotice(const std::string& message) override { notices.push_back(message); }
    std::string LastNotice() const { return notices.empty() ? "" : notices.back(); }
};

class FollowerTest : public testing::Test {
public:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("follower-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
        m_path = (m_dir / "test.txt").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_dir / "test.txt", fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }

    void Write(const std::string& bytes, std::ios::openmode mode = std::ios::app) const
    {
        std::ofstream(m_path, std::ios::binary | mode) << bytes;
    }
    // Polls until nothing more is waiting.
    void Drain(Follower& follower) const
    {
        while (follower.Poll()) {
        }
    }

    fs::path m_dir;
    std::string m_path;
    Recorder m_seen;
};

TEST_F(FollowerTest, WaitsForAMissingFileAndReadsEveryByteAsItArrives)
{
    Follower follower(m_path, m_seen);
    Drain(follower);
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("waiting for the file to appear"));
    Drain(follower);
    EXPECT_EQ(m_seen.notices.size(), 1u) << "a lasting state is said once";

    Write("2024-01-01 00:00:00,1,2");
    Drain(follower);
    EXPECT_EQ(m_seen.LastNotice(), m_path + ": following");
    Write(",3\r\r\n\x1a\0x\n"s);
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("2024-01-01 00:00:00,1,2,3\r\r\n\x1a\0x\n"s));
    EXPECT_EQ(m_seen.live, m_seen.acquisitions[0]) << "a file that appears while watched is live throughout";
}

TEST_F(FollowerTest, WhatTheCaptureHeldAtTheStartIsBacklogAndTheRestLive)
{
    Write("old 1\nold 2\n");
    Follower follower(m_path, m_seen);
    Drain(follower);
    EXPECT_TRUE(follower.CaughtUp());
    Write("new\n");
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("old 1\nold 2\nnew\n"));
    EXPECT_EQ(m_seen.live, "new\n");
}

TEST_F(FollowerTest, ALongBacklogIsHandedOverInBoundedPolls)
{
    const std::string big(3 * Follower::kMaxPerPoll + 5, 'a');
    Write(big);
    Follower follower(m_path, m_seen);
    int polls = 1;
    while (follower.Poll())
        ++polls;
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(m_seen.acquisitions[0], big);
}

// Each way the monitor or an operator can change the file under the watch: the bytes of each
// acquisition come whole and in order, and the change is said.
TEST_F(FollowerTest, ANewAcquisitionStartsWhenTheFileIsEmptiedRewrittenOrReplaced)
{
    struct Case {
        const char* name;
        void (*change)(const FollowerTest&);
        const char* notice;
        std::vector<std::string> acquisitions;
    };
    const Case cases[] = {
        {"emptied and written again", [](const FollowerTest& t) { t.Write("", std::ios::trunc); }, "emptied; a new acquisition starts",
         {"line 1\nline 2\npart", "next 1\n"}},
        {"shortened mid-line",
         [](const FollowerTest& t) { fs::resize_file(t.m_path, 9); },
         "shortened from 18 to 9 bytes; a new acquisition starts", {"line 1\nline 2\npart", "line 1\nlinext 1\n"}},
        {"rewritten past its old length between two looks",
         [](const FollowerTest& t) { t.Write("a much longer first line\n", std::ios::trunc); },
         "rewritten; a new acquisition starts", {"line 1\nline 2\npart", "a much longer first line\nnext 1\n"}},
        {"rewritten to its old length between two looks",
         [](const FollowerTest& t) { t.Write("line 3\nline 4\ntail", std::ios::trunc); },
         "rewritten; a new acquisition starts", {"line 1\nline 2\npart", "line 3\nline 4\ntailnext 1\n"}},
        {"replaced by another file",
         [](const FollowerTest& t) {
             t.Write("rest\n");
             std::ofstream(t.m_path + ".new", std::ios::binary) << "other\n";
             fs::rename(t.m_path + ".new", t.m_path);
         },
#ifdef _WIN32
         // Let go of between looks so that it could be replaced, the old file is gone with its last
         // bytes.
         "following a new file; a new acquisition starts", {"line 1\nline 2\npart", "other\nnext 1\n"}},
#else
         "following a new file; a new acquisition starts", {"line 1\nline 2\npartrest\n", "other\nnext 1\n"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen = Recorder();
        Write("line 1\nline 2\npart", std::ios::trunc);
        Follower follower(m_path, m_seen);
        Drain(follower);
        c.change(*this);
        Drain(follower);
        Drain(follower);
        Write("next 1\n");
        Drain(follower);
        EXPECT_THAT(m_seen.notices, testing::Contains(m_path + ": " + c.notice));
        EXPECT_EQ(m_seen.acquisitions, c.acquisitions);
    }
}

// As the monitor keeps an earlier capture at a new start: the file renamed beside itself while it
// is read, a new one made under the name. What reached the old file before its rename is read
// even when no look came between, then the new file is a new acquisition; the old one, under its
// new name, is no longer followed.
TEST_F(FollowerTest, ACaptureRenamedAwayIsReadToItsEndAndTheNewFileIsANewAcquisition)
{
    const std::string kept = (m_dir / "test-20260301-080000.txt").string();
    Write("line 1\n");
    Follower follower(m_path, m_seen);
    Drain(follower);
    Write("line 2\n");
    {
        // Held open as a look holds it: the rename works all the same.
        CaptureFile held;
        std::string error;
        ASSERT_TRUE(held.Open(m_path, error)) << error;
        fs::rename(m_path, kept);
        std::ofstream(kept, std::ios::binary | std::ios::app) << "line 3\n";
        char byte = 0;
        EXPECT_EQ(held.ReadAt(20, &byte, 1, error), 1) << "the renamed file reads on: " << error;
    }
    Write("new 1\n");
    Drain(follower);
    Drain(follower);
    std::ofstream(kept, std::ios::binary | std::ios::app) << "line 4\n";
    Write("new 2\n");
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("line 1\nline 2\nline 3\n", "new 1\nnew 2\n"));
    EXPECT_EQ(m_seen.live, "line 2\nline 3\nnew 1\nnew 2\n");
    EXPECT_THAT(m_seen.notices, testing::Contains(m_path + ": following a new file; a new acquisition starts"));
}

TEST_F(FollowerTest, AFileRemovedOrMadeADirectoryIsWaitedForAndStartsANewAcquisition)
{
    Write("a\n");
    Follower follower(m_path, m_seen);
    Drain(follower);
    fs::remove(m_path);
    Drain(follower);
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("waiting for the file to appear"));
    fs::create_directory(m_path);
    Drain(follower);
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("is a directory; waiting for a file in its place"));
    fs::remove(m_path);
    Write("b\n");
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("a\n", "b\n"));
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("a new acquisition starts"));
}

// Its folder not there yet, the file cannot be watched for: the follower says so and looks again
// at every poll interval, until the folder and the file appear.
TEST_F(FollowerTest, AFileInAFolderThatCannotBeWatchedIsLookedFor)
{
    const fs::path folder = m_dir / "later";
    Follower follower((folder / "test.txt").string(), m_seen);
    Drain(follower);
    const auto begin = std::chrono::steady_clock::now();
    follower.Wait(begin + 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("its folder cannot be watched for changes ("));
    EXPECT_THAT(m_seen.LastNotice(), HasSubstr("); looking every 0.1 s"));
    fs::create_directory(folder);
    std::ofstream(folder / "test.txt", std::ios::binary) << "a\n";
    follower.Wait(std::chrono::steady_clock::now() + 20s);
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("a\n"));
}

TEST_F(FollowerTest, AFileThatCannotBeOpenedIsReportedOnceAndTriedAgain)
{
#ifdef _WIN32
    // A writer that shares nothing keeps every reader out.
    HANDLE exclusive = ::CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    const char* expected = "cannot open (";
#else
    // Root reads whatever the permissions say, so then a named pipe stands for the unreadable file.
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    else
        Write("secret\n"), fs::permissions(m_path, fs::perms::none);
    const char* expected = root ? "is not a regular file" : "cannot open (Permission denied)";
#endif
    Follower follower(m_path, m_seen);
    Drain(follower);
    Drain(follower);
    ASSERT_EQ(m_seen.notices.size(), 1u);
    EXPECT_THAT(m_seen.notices[0], HasSubstr(expected));
#ifdef _WIN32
    ::CloseHandle(exclusive);
    Write("ok\n", std::ios::trunc);
#else
    fs::remove(m_path);
    Write("ok\n");
#endif
    Drain(follower);
    EXPECT_THAT(m_seen.acquisitions, ElementsAre("ok\n"));
}

}  // namespace
