// FarEnd: the monitor's side of the simulator's terminal, opened through its link and set raw.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

using namespace std::chrono_literals;

class FarEnd {
public:
    explicit FarEnd(const std::string& path);
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;
    ~FarEnd();

    bool IsOpen() const { return m_fd >= 0; }
    void Send(std::string_view bytes) const;
    // Everything that arrives within `period`.
    std::string ReadFor(std::chrono::milliseconds period);
    // The next line up to and including its LF; nothing if none completes within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 3s);
    // Exactly `count` bytes, or fewer if they do not come within `timeout`.
    std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout = 3s);
    // True once the simulator has hung up the terminal (within `timeout`).
    bool SeesHangup(std::chrono::milliseconds timeout = 3s);

private:
    // Reads what arrives until `deadline`; false when nothing came.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::string m_buffer;
};
