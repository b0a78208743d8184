// The station left alone, end to end: the simulator schedules a group closure, the monitor under
// Wine acquires it after "Test", and clamtool watch (native) on the monitor's capture runs the
// alarm command and publishes to an MQTT broker that a subscriber follows.
#include "MonitorProcess.h"
#include "RealInput.h"
#include "Simulator.h"
#include "TestWindows.h"
#include "UnixScript.h"
#include "WinePaths.h"
#include "res/Resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Seconds since 1970 on the machine's clock, as the alarm command's `date +%s.%N` gives them.
double UnixNow()
{
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7 - 11644473600.0;
}

// clamtool watch with its broker and subscriber, started through station.sh.
class Station {
public:
    Station(const std::string& dir, const std::string& capture, const std::string& options) : m_dir(dir)
    {
        m_error = Run("start \"" + dir + "\" \"" + CLAMTOOL_PROGRAM + "\" \"" + capture + "\" " + options, "started");
    }
    ~Station() { Run("stop \"" + m_dir + "\"", "stopped"); }
    const std::string& Error() const { return m_error; }
    std::string File(const char* name) const { return ReadWholeFile(WindowsPath(m_dir + "/" + name)); }

private:
    std::string Run(const std::string& arguments, const char* expected) const
    {
        return RunUnixScript(std::string(MONITOR_SOURCE_DIR) + "/tests/app/station.sh", arguments,
                             WindowsPath(m_dir + "/station.done"), expected);
    }
    std::string m_dir;
    std::string m_error;
};

// The runs of the alarm command: when each ran, and the event it read.
std::vector<std::pair<double, std::string>> AlarmRuns(const std::string& text)
{
    std::vector<std::pair<double, std::string>> runs;
    std::istringstream in(text);
    for (std::string when, event; std::getline(in, when) && std::getline(in, event);)
        runs.emplace_back(std::stod(when), event);
    return runs;
}

std::uint64_t LineOf(const std::string& json)
{
    const std::size_t at = json.find("\"line\":");
    return at == std::string::npos ? 0 : std::stoull(json.substr(at + 7));
}

TEST(WatchEndToEnd, AGroupClosureReachesTheCommandAndTheBrokerWithinTwoSecondsOfItsLine)
{
    if (!IsWine())
        GTEST_SKIP() << "drives the simulator on a pseudo-terminal: runs under Wine only";
    const std::string dir = std::string(MONITOR_ARTIFACTS_DIR) + "/app_watch_e2e";
    ::CreateDirectoryA(WindowsPath(dir).c_str(), nullptr);
    const std::string capture = WindowsPath(dir + "/test.txt");
    ::DeleteFileA(capture.c_str());

    // Twenty records a second, a simulated second apart: ten animals close at 08:05 for four minutes.
    Simulator simulator(dir, "--period 50 --start \"2026-03-01 08:00:00\" --step 1000 --calm "
                             "--group-closure at=5m,for=4m,animals=10");
    ASSERT_TRUE(simulator.Ready()) << simulator.Error();
    Station station(dir, dir + "/test.txt", "--learn 4m --group-time 1m --group-clear 20s");
    ASSERT_TRUE(station.Error().empty()) << station.Error();

    MonitorProcess monitor(WindowsPath(dir));
    ASSERT_TRUE(monitor.Started()) << monitor.Error();
    ClickWindow(monitor.Item(IDC_TEST));
    const MessageBoxInfo opened = monitor.WaitForBox("ClamMonitor", 5000);
    ASSERT_TRUE(opened.found) << "no \"opened port\" box";
    ASSERT_TRUE(MonitorProcess::PressOk(opened.box));

    // When each count of complete lines first stood in the capture.
    std::vector<std::pair<std::uint64_t, double>> reached;
    const double deadline = UnixNow() + 90;
    while (station.File("alarms.txt").find("\"event\":\"group alarm\",\"phase\":\"end\"") == std::string::npos) {
        ASSERT_LT(UnixNow(), deadline) << "no cleared group alarm; watch said:\n" << station.File("watch.err");
        const std::string bytes = ReadWholeFile(capture);
        const auto lines = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (reached.empty() || lines > reached.back().first)
            reached.emplace_back(lines, UnixNow());
        ::Sleep(20);
    }

    std::vector<std::pair<double, std::string>> group;
    for (const auto& run : AlarmRuns(station.File("alarms.txt")))
        if (run.second.find("\"event\":\"group alarm\"") != std::string::npos)
            group.push_back(run);
    ASSERT_EQ(group.size(), 2u) << station.File("alarms.txt");
    EXPECT_NE(group[0].second.find("\"phase\":\"begin\""), std::string::npos);
    EXPECT_NE(group[0].second.find("\"closed\":10"), std::string::npos) << group[0].second;
    const std::uint64_t line = LineOf(group[0].second);
    const auto completed = std::find_if(reached.begin(), reached.end(), [&](const auto& r) { return r.first >= line; });
    ASSERT_NE(completed, reached.end());
    const double delay = group[0].first - completed->second;
    std::printf("group alarm at line %llu: the command ran %.3f s after the line stood in the capture\n",
                static_cast<unsigned long long>(line), delay);
    EXPECT_LT(delay, 2.0);

    // The broker's subscriber gets the same events, a moment later at most.
    std::string published;
    for (const auto& run : group) {
        for (int waited = 0; waited < 5000; waited += 20, ::Sleep(20))
            if ((published = station.File("mqtt.txt")).find("stations/e2e/events " + run.second) != std::string::npos)
                break;
        EXPECT_NE(published.find("stations/e2e/events " + run.second), std::string::npos)
            << run.second << "\nnot among what the subscriber got:\n" << published;
    }
    EXPECT_NE(published.find("stations/e2e/status {"), std::string::npos);
}

}  // namespace
