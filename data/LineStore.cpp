#include "data/LineStore.h"

#include <cstring>

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}

void LineStore::AppendByte(std::uint8_t byte)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_discarding) {
        m_discarding = byte != kLineFeed;
        return;
    }
    m_assembly[m_assemblyPos++] = static_cast<char>(byte);
    if (byte == kLineFeed) {
        m_assembly[m_assemblyPos] = '\0';
        std::memcpy(m_complete.m_text.data(), m_assembly.data(), m_assemblyPos + 1);
        m_complete.m_length = m_assemblyPos;
        m_assemblyPos = 0;
    } else if (m_assemblyPos == kMaxLineLength) {
        m_discarding = true;
        m_assemblyPos = 0;
    }
}

void LineStore::RestartAssembly()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_assemblyPos = 0;
    m_discarding = false;
}

LineSnapshot LineStore::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_complete;
}
