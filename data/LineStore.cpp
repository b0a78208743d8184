#include "data/LineStore.h"

#include <cstring>

void LineStore::AppendByte(std::uint8_t byte)
{
    std::lock_guard<std::mutex> guard(m_lock);
    LineCutter::Cut cut;
    m_cutter.Feed(&byte, &byte + 1, cut);
    if (cut == LineCutter::Cut::Line) {
        std::memcpy(m_complete.m_text.data(), m_cutter.Line(), m_cutter.LineLength() + 1);
        m_complete.m_length = m_cutter.LineLength();
    }
}

void LineStore::RestartAssembly()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutter.Restart();
}

LineSnapshot LineStore::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_complete;
}
