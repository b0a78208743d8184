// The station page's parts that decide what a request may do: the range's command line, the
// history's files, the tokens, and the shaping of the commands' output.
#include "tool/platform/Files.h"
#include "tool/web/AccessTokens.h"
#include "tool/web/HistoryQuery.h"
#include "tool/web/StationSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using testing::ElementsAre;

class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/web-parts-XXXXXX";
        m_path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name, const std::string& content = "x") const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(HistoryQuery, TheHistoryIsTheCaptureWithTheCopiesKeptOfIt)
{
    const Folder folder;
    for (const char* name : {"test-20260301-080005.txt", "test-20260301-080005-2.txt", "test-20251231-235959.txt",
                             "test-2026.txt", "test-20260301-080005-.txt", "testx-20260301-080005.txt",
                             "test-20260301-080005.csv", "test-2026030a-080005.txt", "other.txt"})
        folder.File(name);
    std::filesystem::create_directory(folder.Path() + "/test-20260302-080005.txt");
    const std::string capture = folder.File("test.txt");
    const std::string at = folder.Path() + "/";
    EXPECT_THAT(CaptureWithKeptCopies(capture),
                ElementsAre(at + "test-20251231-235959.txt", at + "test-20260301-080005-2.txt",
                            at + "test-20260301-080005.txt", capture));
}

TEST(HistoryQuery, AQueryBecomesOptionValuesOrIsRefused)
{
    const HistoryPlace store{"test.txt", "station.db", {"--period=2"}};
    const std::string last = "2024-05-01T12:00:00";
    const auto made = [&](const QueryList& query, bool withEvery = false) {
        return RangeCommandFor({"events", "--json"}, query, withEvery, withEvery ? "1m" : "", last, store);
    };
    EXPECT_THAT(made({{"last", "6h"}}).arguments,
                ElementsAre("events", "--json", "--from=2024-05-01T06:00:00", "--to=2024-05-01T12:00:01", "--period=2",
                            "--db=station.db"));
    EXPECT_THAT(made({{"from", "2024-05-01"}, {"every", "15m"}}, true).arguments,
                ElementsAre("events", "--json", "--from=2024-05-01", "--every=15m", "--period=2", "--db=station.db"));
    EXPECT_THAT(made({}, true).arguments, ElementsAre("events", "--json", "--every=1m", "--period=2", "--db=station.db"));

    const struct {
        QueryList query;
        bool withEvery;
        const char* error;
    } refused[] = {
        {{{"every", "1m"}}, false, "'every' is not asked for here"},
        {{{"output", "/tmp/x"}}, true, "'output' is not asked for here"},
        {{{"from", "--db=/etc/passwd"}}, false, "'from' wants a time or a duration"},
        {{{"from", "../../etc/passwd"}}, false, "'from' wants a time or a duration"},
        {{{"every", "1m;rm"}}, true, "'every' wants a time or a duration"},
        {{{"from", ""}}, false, "'from' wants a time or a duration"},
        {{{"from", "2024-05-01"}, {"from", "2024-05-02"}}, false, "'from' is given twice"},
        {{{"last", "6h"}, {"to", "2024-05-02"}}, false, "'last' goes without 'from' and 'to'"},
        {{{"last", "soon"}}, false, "'last' wants a duration such as 6h, 24h or 7d"},
        {{{"last", "0"}}, false, "'last' wants a duration such as 6h, 24h or 7d"},
    };
    for (const auto& bad : refused) {
        const RangeCommand command = made(bad.query, bad.withEvery);
        EXPECT_TRUE(command.arguments.empty()) << bad.error;
        EXPECT_EQ(command.error, bad.error);
    }
    EXPECT_EQ(RangeCommandFor({"table"}, {{"last", "1h"}}, false, "", "", store).error,
              "no record with a time has come yet");

    const Folder folder;
    const std::string capture = folder.File("test.txt");
    EXPECT_THAT(RangeCommandFor({"table"}, {}, false, "", last, {capture, "", {}}).arguments,
                ElementsAre("table", "--", capture))
        << "a capture whose name begins with '-' is no option";
}

TEST(AccessTokens, OneTokenPerNameComparedWhole)
{
    const Folder folder;
    const AccessTokens tokens = AccessTokens::Read(
        folder.File("tokens", "# who may acknowledge\r\n\nAnn Lee:0123456789abcdef\r\nbob@river:fedcba9876543210ZZ\n"));
    EXPECT_EQ(tokens.Who("0123456789abcdef"), "Ann Lee");
    EXPECT_EQ(tokens.Who("fedcba9876543210ZZ"), "bob@river");
    for (const char* other : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "Ann Lee"})
        EXPECT_FALSE(tokens.Who(other)) << other;

    for (const char* bad : {"ann:short", "0123456789abcdef0123", ":0123456789abcdef", "ann:0123456789 abcdef",
                            "<b>:0123456789abcdef", " ann:0123456789abcdef", "# nothing but this\n"}) {
        try {
            AccessTokens::Read(folder.File("bad", bad));
            ADD_FAILURE() << bad;
        } catch (const IoError& error) {
            EXPECT_THAT(error.what(), testing::StartsWith(folder.Path() + "/bad: ")) << bad;
        }
    }
    EXPECT_THROW(AccessTokens::Read(folder.Path() + "/none"), IoError);
}

TEST(StationSite, CommandOutputsAsTheApiGivesThem)
{
    EXPECT_EQ(EventLinesAsArray(""), "[]");
    EXPECT_EQ(EventLinesAsArray("{\"a\":1}\n{\"a\":2}\n"), "[{\"a\":1},{\"a\":2}]");
    EXPECT_EQ(TableAsJson("time,records,\"x, y\"\r\n2024-05-01T08:00:00,60,1.5\r\n2024-05-01T08:01:00,0,\r\n"),
              "{\"columns\":[\"time\",\"records\",\"x, y\"],"
              "\"rows\":[[\"2024-05-01T08:00:00\",60,1.5],[\"2024-05-01T08:01:00\",0,null]]}");
    EXPECT_EQ(TableAsJson("a,b\r\n\"say \"\"hi\"\"\",inf\r\n"), "{\"columns\":[\"a\",\"b\"],\"rows\":[[\"say \\\"hi\\\"\",\"inf\"]]}");
}

}  // namespace
