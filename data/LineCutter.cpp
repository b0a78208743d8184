#include "data/LineCutter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}

const std::uint8_t* LineCutter::Feed(const std::uint8_t* p, const std::uint8_t* end, Cut& cut)
{
    cut = Cut::None;
    while (p != end) {
        if (m_dropping) {
            const auto* lf = static_cast<const std::uint8_t*>(std::memchr(p, kLineFeed, end - p));
            if (lf == nullptr) {
                m_pending += end - p;
                return end;
            }
            m_dropping = false;
            m_pending = 0;
            cut = Cut::Dropped;
            return lf + 1;
        }
        const std::size_t room = kMaxLineLength - m_position;
        const std::size_t take = std::min<std::size_t>(room, end - p);
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(p, kLineFeed, take));
        const std::size_t count = lf == nullptr ? take : lf + 1 - p;
        std::memcpy(m_assembly.data() + m_position, p, count);
        m_position += count;
        p += count;
        if (lf != nullptr) {
            m_assembly[m_position] = '\0';
            m_lineLength = m_position;
            m_position = 0;
            m_pending = 0;
            cut = Cut::Line;
            return p;
        }
        m_pending = m_position;
        if (m_position == kMaxLineLength) {
            m_dropping = true;
            m_position = 0;
        }
    }
    return p;
}

void LineCutter::Restart()
{
    m_position = 0;
    m_pending = 0;
    m_dropping = false;
}
