// The rule that cuts a byte stream into instrument lines: one copy, used by the monitor's line store
// and by the capture reader of the analysis, so both see exactly the same lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A line is the bytes up to and including an LF, stored as received, at most kMaxLineLength of them.
// A line that reaches kMaxLineLength bytes without an LF is dropped whole up to and including its
// LF: a line cut short would decode into wrong values.
class LineCutter
{
public:
    static constexpr std::size_t kCapacity = 400;
    static constexpr std::size_t kMaxLineLength = kCapacity - 1;

    enum class Cut { None, Line, Dropped };

    // Takes bytes from [begin, end) until a line ends (complete, or the LF of a dropped one) or the
    // bytes run out; returns where it stopped. On Cut::Line the line is in Line() until the next Feed.
    const std::uint8_t* Feed(const std::uint8_t* begin, const std::uint8_t* end, Cut& cut);
    // Forgets the line under assembly (and ends dropping an overlong one).
    void Restart();

    // The completed line, zero-terminated; a zero byte inside it counts in LineLength.
    const char* Line() const { return m_assembly.data(); }
    std::size_t LineLength() const { return m_lineLength; }
    // Bytes of the line under assembly; while dropping, the overlong line's bytes since its start.
    std::size_t Pending() const { return m_pending; }
    bool Dropping() const { return m_dropping; }

private:
    std::array<char, kCapacity> m_assembly{};
    std::size_t m_position = 0;
    std::size_t m_lineLength = 0;
    std::size_t m_pending = 0;
    bool m_dropping = false;
};
