// ControlChannel: control commands arriving one per line, on standard input or through a FIFO.
#pragma once

#include "sim/UniqueFd.h"

#include <optional>
#include <string>
#include <vector>

class ControlChannel {
public:
    static ControlChannel StandardInput();
    // Opens the FIFO at `path`, making it if absent (and then removing it again at the end).
    static std::optional<ControlChannel> Fifo(const std::string& path, std::string& error);

    ControlChannel(ControlChannel&& other) noexcept;
    ControlChannel& operator=(ControlChannel&&) = delete;
    ~ControlChannel();

    // -1 once the input has ended.
    int Fd() const { return m_fd.Get(); }
    const std::string& Name() const { return m_name; }

    // The complete lines that have arrived, without their line ends; call when Fd() is readable.
    std::vector<std::string> ReadLines();

private:
    ControlChannel(UniqueFd fd, std::string name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    UniqueFd m_fd;
    std::string m_name;
    std::string m_pending;
    std::string m_madePath;
};
