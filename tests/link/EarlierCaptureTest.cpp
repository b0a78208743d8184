// Keeping an earlier capture on disk: the kept name from the file's last write in local time, the
// first free copy number, and a capture left exactly as it is when it cannot be moved.
#include "link/EarlierCapture.h"

#include "FileContent.h"
#include "HeldFile.h"
#include "TemporaryFolder.h"
#include "WineDeviation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

namespace {

class EarlierCaptureTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_folder.Path(name); }
    std::set<std::string> Names() const { return m_folder.Names(); }

    // Writes bytes to name, last written at the given local time.
    void WriteFile(const std::string& name, const std::string& bytes, const SYSTEMTIME& localWrite) const
    {
        const HANDLE file = ::CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        SYSTEMTIME utc = {};
        FILETIME lastWrite = {};
        EXPECT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &localWrite, &utc));
        EXPECT_TRUE(::SystemTimeToFileTime(&utc, &lastWrite));
        EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &lastWrite));
        ::CloseHandle(file);
    }

    TemporaryFolder m_folder{"keeptest"};
    const std::string m_capture = Path("test.txt");
};

// 2026-03-01 08:00:05 and, in summer time where the zone has one, 2026-07-15 21:30:59.
const SYSTEMTIME kWinter = {2026, 3, 0, 1, 8, 0, 5, 0};
const SYSTEMTIME kSummer = {2026, 7, 0, 15, 21, 30, 59, 0};

TEST_F(EarlierCaptureTest, ANonEmptyCaptureMovesToTheNameOfItsLastWriteInLocalTime)
{
    const std::string bytes = std::string("T,1\r\r\n\0\x1a,2", 10);
    const struct {
        SYSTEMTIME lastWrite;
        const char* kept;
    } cases[] = {{kWinter, "test-20260301-080005.txt"}, {kSummer, "test-20260715-213059.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        WriteFile("test.txt", bytes, c.lastWrite);
        ASSERT_TRUE(KeepEarlierCapture(m_capture.c_str()));
        EXPECT_EQ(::GetFileAttributesA(m_capture.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadWholeFile(Path(c.kept)), bytes);
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"test-20260301-080005.txt", "test-20260715-213059.txt"}));
}

// A file or a folder of a kept name is passed over and left as it is.
TEST_F(EarlierCaptureTest, NamesAlreadyThereAreNeverReplaced)
{
    WriteFile("test-20260301-080005.txt", "first", kWinter);
    ASSERT_TRUE(::CreateDirectoryA(Path("test-20260301-080005-2.txt").c_str(), nullptr));
    WriteFile("test.txt", "third", kWinter);
    ASSERT_TRUE(KeepEarlierCapture(m_capture.c_str()));
    EXPECT_EQ(ReadWholeFile(Path("test-20260301-080005.txt")), "first");
    EXPECT_NE(::GetFileAttributesA(Path("test-20260301-080005-2.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(ReadWholeFile(Path("test-20260301-080005-3.txt")), "third");
    EXPECT_EQ(Names().count("test.txt"), 0u);
}

TEST_F(EarlierCaptureTest, NothingToKeepWhenAbsentEmptyOrAFolder)
{
    EXPECT_TRUE(KeepEarlierCapture(m_capture.c_str()));
    EXPECT_TRUE(Names().empty());

    WriteFile("test.txt", "", kWinter);
    EXPECT_TRUE(KeepEarlierCapture(m_capture.c_str()));
    EXPECT_EQ(Names(), std::set<std::string>{"test.txt"});

    ASSERT_TRUE(::DeleteFileA(m_capture.c_str()));
    ASSERT_TRUE(::CreateDirectoryA(m_capture.c_str(), nullptr));
    EXPECT_TRUE(KeepEarlierCapture(m_capture.c_str())) << "the open refuses it afterwards";
    EXPECT_EQ(Names(), std::set<std::string>{"test.txt"});
}

// A reader that shares delete access lets the capture be kept; one that does not holds it in place.
TEST_F(EarlierCaptureTest, AReaderWithoutDeleteSharingHoldsTheCaptureInPlace)
{
    WriteFile("test.txt", "held", kWinter);
    {
        const HeldFile reader(m_capture, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.Held());
        const bool kept = KeepEarlierCapture(m_capture.c_str());
        EXPECT_TRUE(AsOnWindows(!kept, "rename_of_a_file_held_without_delete_sharing",
                                "a file held open without FILE_SHARE_DELETE is renamed all the same"));
        if (!kept) {
            EXPECT_EQ(ReadWholeFile(m_capture), "held");
            EXPECT_EQ(Names(), std::set<std::string>{"test.txt"});
        }
    }
    if (::GetFileAttributesA(m_capture.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    const HeldFile reader(m_capture, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(reader.Held());
    EXPECT_TRUE(KeepEarlierCapture(m_capture.c_str()));
    EXPECT_EQ(ReadWholeFile(Path("test-20260301-080005.txt")), "held");
}

}  // namespace
