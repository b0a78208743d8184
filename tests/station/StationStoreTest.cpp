#include "analysis/CaptureReader.h"
#include "station/CaptureAppender.h"
#include "station/StationStore.h"
#include "station/StoreHistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lines as the monitor stores them (CR CR LF), one a second from `first`; `back` seconds are taken
// off from line `backAt` on, as when the station's clock is set back.
std::string Capture(int lines, const char* first = "2026-03-01 00:00:00", int backAt = 0, int back = 0,
                    const char* gape = "1500")
{
    std::tm start{};
    std::sscanf(first, "%d-%d-%d %d:%d:%d", &start.tm_year, &start.tm_mon, &start.tm_mday, &start.tm_hour,
                &start.tm_min, &start.tm_sec);
    start.tm_year -= 1900;
    start.tm_mon -= 1;
    const std::time_t base = timegm(&start);
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        const std::time_t at = base + line - 1 - (backAt && line >= backAt ? back : 0);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&at));
        text += std::string(stamp) + ",12.50,45.10,9.20,-30.00,7.80,2.10,1.50," + std::to_string(line);
        for (int clam = 0; clam < 16; ++clam)
            text += std::string(",") + gape;
        text += "\r\r\n";
    }
    return text;
}

// Where line `line` of the text begins.
std::size_t LineStart(const std::string& text, std::uint64_t line)
{
    std::size_t at = 0;
    for (std::uint64_t passed = 1; passed < line; ++passed)
        at = text.find('\n', at) + 1;
    return at;
}

std::uint64_t LineFeeds(const std::string& text)
{
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

double Instant(const char* time)
{
    return ParseTimestamp(std::string(time))->Instant();
}

// What a history hands over: the pieces begun, and the bytes.
struct Recorder : HistoryTarget
{
    void BeginCapture(std::uint32_t capture, std::uint64_t firstLine) override { begun.emplace_back(capture, firstLine); }
    void Feed(const std::uint8_t* data, std::size_t size) override { bytes.append(reinterpret_cast<const char*>(data), size); }

    std::vector<std::pair<std::uint32_t, std::uint64_t>> begun;
    std::string bytes;
};

// The records' times for the appender, from the capture reader.
struct Reading : AppendReader, RecordSink
{
    explicit Reading(const TimeSettings& time) : reader(time, *this) {}
    void Read(const std::uint8_t* data, std::size_t size) override { reader.Feed(data, size); }
    void OnRecord(const CaptureRecord& record) override { appender->Record(record); }

    CaptureReader reader;
    CaptureAppender* appender = nullptr;
};

class StationStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("station-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = (m_folder / "station.db").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The bytes into the store in one transaction, in pieces of random sizes, read for their times
    // by the appender's reader, or (`watching`) by the caller, every byte before it is fed.
    CaptureAppender::Outcome Import(const std::string& name, const std::string& bytes, std::uint64_t* added = nullptr,
                                    TimeSettings time = TimeSettings(), bool watching = false)
    {
        const auto store = OpenStationStore(m_path, true);
        StoreTransaction transaction(*store);
        Reading reading(time);
        CaptureAppender appender(*store, name, time, watching ? nullptr : &reading);
        reading.appender = &appender;
        std::mt19937 random(static_cast<unsigned>(bytes.size()));
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = std::min<std::size_t>(bytes.size() - at, random() % 70000 + 1);
            const auto* piece = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            if (watching)
                reading.Read(piece, size);
            appender.Feed(piece, size);
            at += size;
        }
        appender.Finish();
        transaction.Commit();
        if (added)
            *added = appender.AddedLines();
        return appender.Result();
    }

    Recorder Read(const TimeRange& range = TimeRange())
    {
        Recorder recorder;
        OpenStoreHistory(m_path, range)->Feed(recorder);
        return recorder;
    }

    std::vector<StoredCapture> Captures() { return OpenStationStore(m_path, false)->Captures(); }

    std::string Error(bool create)
    {
        try {
            OpenStationStore(m_path, create);
        } catch (const StoreError& error) {
            return error.what();
        }
        return "no error";
    }

    void Sql(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    fs::path m_folder;
    std::string m_path;
};

using Pieces = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST_F(StationStoreTest, ReadsBackTheCompleteLinesAsStored)
{
    // An overlong line (dropped by the reader, kept by the store), zero bytes, a bare LF, and an
    // unfinished last line that is not stored.
    const std::string whole = Capture(700) + std::string(450, 'x') + "\n" + std::string("a\0b\r\n", 5) + "\n" +
                              Capture(1300, "2026-03-01 01:00:00");
    std::uint64_t added = 0;
    EXPECT_EQ(Import("test.txt", whole + "2026-03-01 09:", &added), CaptureAppender::Outcome::New);
    EXPECT_EQ(added, 2003u);
    const Recorder read = Read();
    EXPECT_TRUE(read.bytes == whole) << read.bytes.size() << " of " << whole.size();
    EXPECT_EQ(read.begun, (Pieces{{0, 1}}));
    const std::vector<StoredCapture> captures = Captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].bytes, whole.size());
    EXPECT_EQ(captures[0].lines, 2003u);
    EXPECT_EQ(captures[0].firstInstant, Instant("2026-03-01 00:00:00"));
    EXPECT_EQ(OpenStationStore(m_path, false)->Blocks(captures[0].id).size(), 4u);
}

TEST_F(StationStoreTest, SameGrownRenamedShorterAndPartedCaptures)
{
    // Read for the times by the appender's reader (an import), or by the caller (a watch).
    for (const bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watching" : "importing");
        fs::remove(m_path);
        const std::string capture = Capture(2000);
        // Cut within a line: its start waits.
        const std::string first = capture.substr(0, capture.size() / 2);
        std::uint64_t added = 0;
        const std::uint64_t firstLines = LineFeeds(first);
        EXPECT_EQ(Import("test.txt", first, &added, {}, watching), CaptureAppender::Outcome::New);
        EXPECT_EQ(added, firstLines);
        EXPECT_EQ(Import("test.txt", first, &added, {}, watching), CaptureAppender::Outcome::Stored);
        EXPECT_EQ(added, 0u);
        EXPECT_EQ(Import("test-20260301-003320.txt", capture, &added, {}, watching), CaptureAppender::Outcome::Stored);
        EXPECT_EQ(added, 2000 - firstLines);
        // An earlier copy, cut within a block: already held.
        EXPECT_EQ(Import("copy.txt", capture.substr(0, capture.size() / 3 + 50), &added, {}, watching), CaptureAppender::Outcome::Stored);
        EXPECT_EQ(added, 0u);
        ASSERT_EQ(Captures().size(), 1u);
        EXPECT_EQ(Captures()[0].name, "test-20260301-003320.txt");
        EXPECT_TRUE(Read().bytes == capture);

        // The same first lines, then others: another capture, which shares the lines before the
        // block they part in (the first import's last block ended at its last line).
        ASSERT_GT(firstLines, 600u);
        ASSERT_LT(firstLines, 1300u);
        const std::string parted = Capture(1300) + Capture(200, "2026-03-02 00:00:00");
        EXPECT_EQ(Import("other.txt", parted, &added, {}, watching), CaptureAppender::Outcome::Parted);
        EXPECT_EQ(added, 1500 - firstLines);
        // An earlier copy that parts within the block it ends in.
        const std::string shortParted = Capture(100) + Capture(5, "2026-03-03 00:00:00");
        EXPECT_EQ(Import("short.txt", shortParted, &added, {}, watching), CaptureAppender::Outcome::Parted);
        EXPECT_EQ(added, 105u);
        const Recorder read = Read();
        ASSERT_EQ(Captures().size(), 3u);
        // All begin at the same time: by name.
        EXPECT_TRUE(read.bytes == parted + shortParted + capture) << read.bytes.size();
        EXPECT_EQ(read.begun, (Pieces{{0, 1}, {1, 1}, {2, 1}}));
    }
}

TEST_F(StationStoreTest, ARangeReadsOnlyTheBlocksThatMeetIt)
{
    // Two days of a record a second; a second capture overlapping the first's second day, whose
    // clock was set back by two hours at its line 4000.
    const std::string days = Capture(2 * 86400, "2026-03-01 00:00:00");
    const std::string other = Capture(6000, "2026-03-02 12:00:00", 4000, 7200);
    Import("days.txt", days);
    // Its times read by the caller, as a watch reads them.
    Import("other.txt", other, nullptr, TimeSettings(), true);

    const Recorder whole = Read();
    EXPECT_TRUE(whole.bytes == days + other);

    TimeRange hour;
    hour.from = Instant("2026-03-01 10:00:00");
    hour.to = Instant("2026-03-01 11:00:00");
    const Recorder read = Read(hour);
    // Blocks of 600 lines: 10:00 starts line 36001, the block of lines 36001 to 36600.
    EXPECT_EQ(read.begun, (Pieces{{0, 36001}}));
    const std::size_t from = LineStart(days, 36001);
    EXPECT_TRUE(read.bytes == days.substr(from, LineStart(days, 39601) - from)) << LineFeeds(read.bytes);

    // 11:00 to 11:10 on the second day: the first capture's block, and the other's block that went
    // back there from 13:06:39 (its lines 3601 to 4200), not the ones between.
    TimeRange back;
    back.from = Instant("2026-03-02 11:00:00");
    back.to = Instant("2026-03-02 11:10:00");
    EXPECT_EQ(Read(back).begun, (Pieces{{0, 126001}, {1, 3601}}));

    TimeRange after;
    after.from = Instant("2026-03-05 00:00:00");
    EXPECT_TRUE(Read(after).bytes.empty());
}

TEST_F(StationStoreTest, AStoreNotCommittedIsAsItWas)
{
    Import("test.txt", Capture(10));
    {
        const auto store = OpenStationStore(m_path, true);
        StoreTransaction transaction(*store);
        CaptureAppender appender(*store, "test.txt", TimeSettings(), nullptr);
        const std::string more = Capture(1000);
        appender.Feed(reinterpret_cast<const std::uint8_t*>(more.data()), more.size());
        appender.Finish();
    }
    ASSERT_EQ(Captures().size(), 1u);
    EXPECT_EQ(Captures()[0].lines, 10u);
    EXPECT_EQ(Read().bytes, Capture(10));
}

TEST_F(StationStoreTest, RecordsNumberedFromAStartKeepTheirTimesWhenTheCaptureGrows)
{
    TimeSettings time;
    time.start = ParseTimestamp(std::string("2026-03-01 00:00:00"));
    time.period = 2.0;
    std::string lines;
    for (int line = 1; line <= 1000; ++line)
        lines += "rec,1,2,3,4,5,6,7," + std::to_string(line) + std::string(16 * 5, ',') + "\r\r\n";
    Import("undated.txt", lines.substr(0, lines.size() / 2), nullptr, time);
    Import("undated.txt", lines, nullptr, time);
    TimeRange range;
    range.from = Instant("2026-03-01 00:30:00"); // line 901
    // Its first import's last block ends at line 500.
    EXPECT_EQ(Read(range).begun, (Pieces{{0, 501}}));
}

TEST_F(StationStoreTest, DatabasesThatAreNoStoreAreRefused)
{
    EXPECT_NE(Error(false).find("cannot be opened: No such file or directory"), std::string::npos) << Error(false);
    Sql("");
    EXPECT_NE(Error(false).find("holds no station store yet"), std::string::npos) << Error(false);
    std::ofstream(m_path) << "time,line\n2026-03-01,1\n" << std::string(200, 'x');
    EXPECT_NE(Error(true).find("not a SQLite database"), std::string::npos) << Error(true);
    fs::remove(m_path);
    Sql("CREATE TABLE other(x)");
    EXPECT_NE(Error(true).find("not a station store"), std::string::npos) << Error(true);
    fs::remove(m_path);
    Import("test.txt", Capture(5));
    Sql("PRAGMA user_version = 2");
    EXPECT_NE(Error(true).find("later clamtool (schema 2; this one knows up to 1)"), std::string::npos) << Error(true);
    EXPECT_NE(Error(false).find("schema 2"), std::string::npos);
}

}  // namespace
