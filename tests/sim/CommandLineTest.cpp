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
    EXPECT_EQ(sim.StdoutText().rfind("Usage: clamsim", 0), 0u) << sim.StdoutText();
}

TEST(ClamsimCommandLine, BadOptionsGiveOneLineAndExitTwo)
{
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
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        SimProcess sim(args);
        EXPECT_EQ(sim.Wait(), 2);
        const std::string log = sim.LogText();
        EXPECT_EQ(log.rfind("clamsim: ", 0), 0u) << log;
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.Link())));
    }
}

TEST(ClamsimCommandLine, RefusesToReplaceAFileButReplacesAStaleLink)
{
    {
        SimProcess sim({}, {{"COM1", "not a link"}});
        EXPECT_EQ(sim.Wait(), 1);
        EXPECT_NE(sim.LogText().find("refusing to replace"), std::string::npos) << sim.LogText();
        std::ifstream file(sim.Link());
        std::stringstream content;
        content << file.rdbuf();
        EXPECT_EQ(content.str(), "not a link");
    }
    {
        SimProcess sim({"--mode", "replay:{dir}/missing"});
        EXPECT_EQ(sim.Wait(), 1);
        EXPECT_NE(sim.LogText().find("missing"), std::string::npos) << sim.LogText();
    }

    // A killed simulator leaves its link dangling; the next one takes it over.
    SimProcess crashed({"--period", "20"});
    ASSERT_TRUE(crashed.WaitReady());
    crashed.Kill();
    const std::string link = crashed.Link();
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    SimProcess next({"--link", link, "--period", "20"});
    ASSERT_TRUE(next.WaitReady()) << next.LogText();
    EXPECT_NE(next.LogText().find("replacing the link"), std::string::npos);
    {
        FarEnd port(link);
        port.Send("A");
        EXPECT_TRUE(port.ReadLine());
    }
    EXPECT_EQ(next.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}
