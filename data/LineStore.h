// The line store: assembles instrument lines byte by byte and hands out the most recent complete one.
#pragma once

#include "data/LineCutter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A private copy of one complete line: its bytes up to and including the LF, then a zero byte.
// Empty until the first line has completed.
class LineSnapshot
{
public:
    static constexpr std::size_t kCapacity = LineCutter::kCapacity;

    const char* Text() const { return m_text.data(); }
    // Bytes before the terminating zero; a zero byte received inside the line counts as one of them.
    std::size_t Length() const { return m_length; }
    bool Empty() const { return m_length == 0; }

private:
    friend class LineStore;
    std::array<char, kCapacity> m_text{};
    std::size_t m_length = 0;
};

// Written by the reader thread (RestartAssembly, AppendByte), read by the UI thread (Snapshot).
// One lock guards both the line under assembly and the complete line, so a snapshot is always one
// whole line and the store stays within its bounds even if two readers ever overlap.
// Lines are cut by LineCutter: an overlong one is dropped, so the previous complete line stays.
class LineStore
{
public:
    static constexpr std::size_t kCapacity = LineSnapshot::kCapacity;
    static constexpr std::size_t kMaxLineLength = LineCutter::kMaxLineLength;

    void AppendByte(std::uint8_t byte);
    void RestartAssembly();
    LineSnapshot Snapshot() const;

private:
    mutable std::mutex m_lock;
    LineCutter m_cutter;
    LineSnapshot m_complete;
};
