// The command line: help, bad options, and a link path that is not the simulator's to take.
#include "FarEnd.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(ClamsimCommandLine, HelpPrintsUsageAndExitsZero)
{
    SimProcess sim({"--help"});
    EXPECT_EQ(sim.Wait(), 0);
    const std::string help = sim.StdoutText();
    // A reverse search from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(help.rfind("Usage: clamsim", 0), 0u) << help;
    // Each option is looked for after a line break and two spaces, so a mention inside another
    // option's description does not count. The space after "--record" keeps "--records" from
    // matching in its place.
    for (const char* option : {"--link", "--mode", "--period", "--seed", "--separator", "--record ", "--records",
                               "--fault", "--flood", "--tx-log", "--control", "--after-hangup", "--start", "--step",
                               "--no-stress", "--calm", "--group-closure", "--flat-sensor", "--dead-animal",
                               "--write", "--count", "--form", "--help", "--version"})
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option << " is not documented";
}

TEST(ClamsimCommandLine, BadOptionsGiveOneLineAndExitTwo)
{
    // Each entry is one whole command line that must be refused: unknown or stray arguments,
    // missing or malformed values, and options that do not go together. Some are wrong only in
    // their meaning: 2026 has no 29 February, the sensor range 3-1 runs backwards, and a count,
    // period of closure or step of 0 is out of range.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--period", "abc"},
        {"--period"},
        {"--mode", "replay"},
        {"--mode", "radio"},
        {"--fault", "overlong:0@1"},
        {"--fault", "nolf"},
        {"--separator", "tab"},
        {"--flood", "0"},
        {"--record", "x", "--records", "y"},
        {"stray"},
        {"--start", "2026-02-29 00:00:00"},
        {"--start", "2026-03-01"},
        {"--step", "0"},
        {"--group-closure", "at=10"},
        {"--group-closure", "at=10,for=0"},
        {"--group-closure", "at=10,for=1x"},
        {"--group-closure", "when=10,for=5"},
        {"--group-closure", "at=1,for=1,at=2"},
        {"--group-closure", "at=1,for=1,animals=17"},
        {"--group-closure", "at=1,for=1,sensors=3-1"},
        {"--group-closure", "at=1,for=1,sensors=2+1-3"},
        {"--group-closure", "at=1,for=1,animals=3,sensors=1"},
        {"--flat-sensor", "sensor=0,at=1"},
        {"--dead-animal", "sensor=3,at=1,for=5"},
        {"--dead-animal", "at=1"},
        {"--calm", "--record", "x"},
        {"--count", "5"},
        {"--form", "wire"},
        {"--write", "f"},
        {"--write", "f", "--count", "0"},
        {"--write", "f", "--count", "3", "--link", "x"},
        {"--write", "f", "--count", "3", "--fault", "hangup@1"},
        {"--write", "f", "--count", "3", "--fault", "burst:2@1"},
    };
    for (const std::vector<std::string>& args : cases) {
        // The trace shows the first two arguments at most, so the longer --write cases look alike
        // in a failure message.
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        SimProcess sim(args);
        EXPECT_EQ(sim.Wait(), 2);
        const std::string log = sim.LogText();
        EXPECT_EQ(log.rfind("clamsim: ", 0), 0u) << log;
        // The first line break must also be the last character, which means exactly one line. An
        // empty log would pass this comparison, since both sides become npos, but the prefix check
        // before it fails then.
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
        // symlink_status looks at the link itself, so a dangling link would count as existing
        // here. A plain exists would follow it and miss it.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.Link())));
    }
}

TEST(ClamsimCommandLine, RefusesToReplaceAFileButReplacesAStaleLink)
{
    {
        // An ordinary file stands at the link path before the simulator starts. It must exit with
        // 1, not the 2 of a bad option, because the command line itself is valid.
        SimProcess sim({}, {{"COM1", "not a link"}});
        EXPECT_EQ(sim.Wait(), 1);
        EXPECT_NE(sim.LogText().find("refusing to replace"), std::string::npos) << sim.LogText();
        // Reading the file back shows that the refusal came before anything was written to it or
        // put in its place.
        std::ifstream file(sim.Link());
        std::stringstream content;
        content << file.rdbuf();
        EXPECT_EQ(content.str(), "not a link");
    }
    {
        // The replay source does not exist. The log has to name it, so that the user can tell
        // which path failed.
        SimProcess sim({"--mode", "replay:{dir}/missing"});
        EXPECT_EQ(sim.Wait(), 1);
        EXPECT_NE(sim.LogText().find("missing"), std::string::npos) << sim.LogText();
    }

    // A killed simulator leaves its link dangling; the next one takes it over.
    SimProcess crashed({"--period", "20"});
    ASSERT_TRUE(crashed.WaitReady());
    crashed.Kill();
    // is_symlink does not follow the link, so it holds even though the terminal behind it went
    // away with the killed process.
    const std::string link = crashed.Link();
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // The second simulator is given the first one's link path, since the takeover can be seen only
    // when both use the same path.
    SimProcess next({"--link", link, "--period", "20"});
    ASSERT_TRUE(next.WaitReady()) << next.LogText();
    EXPECT_NE(next.LogText().find("replacing the link"), std::string::npos);
    {
        // A full exchange through the link proves that it now leads to the new simulator's
        // terminal. The scope closes the port before the simulator is stopped.
        FarEnd port(link);
        port.Send("A");
        EXPECT_TRUE(port.ReadLine());
    }
    // Unlike the kill, an orderly stop has to remove the link.
    EXPECT_EQ(next.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}
