// The fixtures of the tests that run clamtool watch as the operator does: a capture in a folder of
// its own, written as the test goes, and a real MQTT broker.
#pragma once

#include "Broker.h"
#include "Child.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

class WatchProgram : public testing::Test {
protected:
    std::unique_ptr<Child> Start(std::vector<std::string> options, const std::string& name = "watch")
    {
        options.insert(options.begin(), {CLAMTOOL_PATH, "watch", Capture()});
        return std::make_unique<Child>(options, m_folder.Path(), name);
    }
    std::string Capture() const { return m_folder / m_capture; }
    void Append(const std::string& bytes) const { std::ofstream(Capture(), std::ios::app | std::ios::binary) << bytes; }
    // count lines, one every `every`.
    void Lines(int count, std::chrono::milliseconds every = 100ms)
    {
        for (int i = 0; i < count; ++i) {
            // A whole instrument line; its last gape, like its record number, tells it from the others.
            std::string line = "2024-05-01 12:00:00,1,2,3,4,5,6,7," + std::to_string(m_line);
            for (int clam = 1; clam < 16; ++clam)
                line += ",1500";
            Append(line + "," + std::to_string(1000 + m_line++) + "\n");
            std::this_thread::sleep_for(every);
        }
    }

    TempFolder m_folder;
    std::string m_capture = "test.txt";
    int m_line = 0;
};

// A short period so that the heartbeat's limit (three periods) is under a second.
inline const std::vector<std::string> kFast = {"--period", "0.2", "--stale", "0.2"};

inline std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

class WatchBroker : public WatchProgram {
protected:
    void SetUp() override { ASSERT_TRUE(m_broker.Start()); }
    std::unique_ptr<Child> StartPublishing(std::vector<std::string> options = {})
    {
        return Start(With(With(kFast, {"--json", "--mqtt", m_broker.Address(), "--topic", "stations/north"}), options));
    }
    static std::vector<std::string> Payloads(const std::string& subscriber, const std::string& topic)
    {
        std::vector<std::string> payloads;
        for (const std::string& line : SplitLines(subscriber))
            if (line.rfind(topic + " ", 0) == 0)
                payloads.push_back(line.substr(topic.size() + 1));
        return payloads;
    }

    Broker m_broker{m_folder.Path()};
};
