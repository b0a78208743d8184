// A capture read by a batch command stays the monitor's to keep: at "Test" it renames the capture
// and starts a new one under the old name while the command reads on.
#include "tool/platform/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CaptureInput, TheMonitorMayKeepTheCaptureUnderANewNameWhileItIsRead)
{
    const fs::path dir = fs::temp_directory_path() / ("capture-input-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string earlier(3 << 20, 'a');
    WriteFile(dir / "test.txt", earlier);
    {
        CaptureInput input((dir / "test.txt").string());
        const std::vector<std::uint8_t>& first = input.Read();
        std::string read(first.begin(), first.end());
        ASSERT_FALSE(read.empty());
        ASSERT_EQ(std::rename((dir / "test.txt").string().c_str(), (dir / "test-20260301-080000.txt").string().c_str()), 0);
        WriteFile(dir / "test.txt", "new acquisition\n");
        for (;;) {
            const std::vector<std::uint8_t>& chunk = input.Read();
            if (chunk.empty())
                break;
            read.append(chunk.begin(), chunk.end());
        }
        EXPECT_EQ(read, earlier);
    }
    EXPECT_EQ(fs::file_size(dir / "test-20260301-080000.txt"), earlier.size());
    fs::remove_all(dir);
}

} // namespace
