// RecordFeed: where the lines that go out as records come from: the generator, given lines, or a capture file.
#pragma once

#include "sim/RecordGenerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RecordFeed {
public:
    static RecordFeed Generated(std::uint64_t seed, GeneratorSettings settings);
    // Each line plus CR LF, over and over.
    static RecordFeed Fixed(std::vector<std::string> lines);
    static std::optional<RecordFeed> FixedFromFile(const std::string& path, std::string& error);
    // A capture file of the monitor, sent once line by line. The capture stored every LF that
    // arrived as CR LF, so each CR LF becomes LF again (an instrument's CR CR LF becomes CR LF).
    static std::optional<RecordFeed> Replay(const std::string& path, std::string& error);

    // The next line with its line end (a replay's last line may have none); nothing once a
    // replay has run out.
    std::optional<std::string> Next();
    void Rewind() { m_next = 0; }
    std::size_t LineCount() const { return m_lines.size(); }

private:
    RecordFeed() = default;

    std::optional<RecordGenerator> m_generator;
    std::vector<std::string> m_lines;
    bool m_cycle = false;
    std::size_t m_next = 0;
};
