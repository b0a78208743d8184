#include "analysis/BandTracker.h"

#include <cmath>
#include <cstdlib>

namespace {

// Whole values within a band narrower than the width are at most ceil(width) distinct ones, so
// each monotonic queue holds that many, plus the sample being added.
std::size_t QueueCapacity(double width)
{
    return static_cast<std::size_t>(std::ceil(width)) + 2;
}

} // namespace

BandTracker::Queue::Queue(std::size_t capacity)
{
    std::size_t size = 1;
    while (size < capacity)
        size *= 2;
    m_entries.resize(size);
    m_mask = size - 1;
}

BandTracker::BandTracker(double width)
    : m_outside(static_cast<int>(std::ceil(width))), m_highest(QueueCapacity(width)), m_lowest(QueueCapacity(width))
{
}

void BandTracker::Add(int value, const EventMoment& moment)
{
    const std::uint64_t sequence = m_sequence++;
    // A step as wide as the band leaves the new sample alone in its run: what a moving animal
    // does most of the time, so the queues are filled only once a sample stays within the band.
    if (sequence == 0 || std::abs(value - m_previous) >= m_outside) {
        m_previous = value;
        m_runStart = moment;
        m_alone = true;
        return;
    }
    if (m_alone) {
        m_alone = false;
        m_highest.Clear();
        m_lowest.Clear();
        m_highest.PushBack(m_previous, sequence - 1);
        m_lowest.PushBack(m_previous, sequence - 1);
    }
    m_previous = value;
    // The previous sample, if still queued, is at the back: tell it where a run after it starts.
    for (Queue* queue : {&m_highest, &m_lowest})
        if (!queue->Empty() && queue->Back().sequence + 1 == sequence)
            queue->Back().next = moment;
    while (!m_highest.Empty() && m_highest.Back().value <= value)
        m_highest.PopBack();
    m_highest.PushBack(value, sequence);
    while (!m_lowest.Empty() && m_lowest.Back().value >= value)
        m_lowest.PopBack();
    m_lowest.PushBack(value, sequence);

    // Leave out the oldest extreme until the run fits the band; samples between the old start
    // and that extreme are neither largest nor smallest, so leaving them out changes nothing.
    while (m_highest.Front().value - m_lowest.Front().value >= m_outside) {
        Queue& older = m_highest.Front().sequence < m_lowest.Front().sequence ? m_highest : m_lowest;
        m_runStart = older.Front().next;
        older.PopFront();
    }
}

void BandTracker::Reset()
{
    m_highest.Clear();
    m_lowest.Clear();
    m_alone = false;
    m_sequence = 0;
    m_runStart = EventMoment{};
}
