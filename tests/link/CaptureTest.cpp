// The capture file through the C runtime: what reaches the file, and when, as another reader of the
// file sees it while the capture is still open.
#include "link/Capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("capture-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directories(m_folder));
        m_path = (m_folder / "test.txt").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The file as it stands, read in text mode as the capture was written.
    std::string OnDisk() const
    {
        std::ifstream file(m_path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void Put(CaptureSink& capture, const std::string& bytes) const
    {
        for (char c : bytes)
            capture.Put(static_cast<std::uint8_t>(c));
    }

    fs::path m_folder;
    std::string m_path;
};

// Flush hands the line under way to the system too; the rest reaches the file when the capture goes.
TEST_F(FileCaptureTest, FlushWritesEveryBytePutSoFarAndClosingWritesTheRest)
{
    std::ofstream(m_path) << "earlier capture\n";
    std::unique_ptr<FileCapture> capture = FileCapture::Open(m_path.c_str());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(OnDisk(), "") << "opening empties the file";

    Put(*capture, "7,8\n9");
    capture->Flush();
    EXPECT_EQ(OnDisk(), "7,8\n9");

    Put(*capture, ",1");
    capture.reset();
    EXPECT_EQ(OnDisk(), "7,8\n9,1");
}

TEST_F(FileCaptureTest, OpenIsRefusedWhereNoFileCanBeWritten)
{
    ASSERT_TRUE(fs::create_directory(m_path));
    EXPECT_EQ(FileCapture::Open(m_path.c_str()), nullptr);
}

}  // namespace
