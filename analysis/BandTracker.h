// Since when a series has stayed inside a narrow band: the longest run of the latest samples whose
// range (largest minus smallest) is below a width. Memory is bounded by the width, not the run.
#pragma once

#include "analysis/BehaviourEvent.h"

#include <cstdint>
#include <vector>

class BandTracker
{
public:
    // width in counts; samples are whole counts (the gape rounded).
    explicit BandTracker(double width);

    void Add(int value, const EventMoment& moment);
    // The first sample of the present run; meaningless before the first Add.
    const EventMoment& RunStart() const { return m_runStart; }
    void Reset();

private:
    struct Entry
    {
        int value;
        std::uint64_t sequence;
        EventMoment next; // the sample after this one, where a run starts that leaves it out
    };
    // Fixed-capacity double-ended queue of entries, oldest first; the capacity is a power of two
    // so that positions wrap with a mask.
    class Queue
    {
    public:
        explicit Queue(std::size_t capacity);
        bool Empty() const { return m_size == 0; }
        Entry& Front() { return m_entries[m_head]; }
        Entry& Back() { return m_entries[(m_head + m_size - 1) & m_mask]; }
        void PopFront()
        {
            m_head = (m_head + 1) & m_mask;
            --m_size;
        }
        void PopBack() { --m_size; }
        void PushBack(int value, std::uint64_t sequence)
        {
            Entry& entry = m_entries[(m_head + m_size) & m_mask];
            entry.value = value;
            entry.sequence = sequence;
            ++m_size;
        }
        void Clear() { m_head = m_size = 0; }

    private:
        std::vector<Entry> m_entries;
        std::size_t m_mask;
        std::size_t m_head = 0;
        std::size_t m_size = 0;
    };

    // The narrowest range of whole values that does not fit the band: ceil(width).
    int m_outside;
    Queue m_highest; // decreasing values: the run's largest at the front
    Queue m_lowest;  // increasing values: the run's smallest at the front
    std::uint64_t m_sequence = 0;
    int m_previous = 0;
    bool m_alone = false; // the previous sample is the run, and the queues are not yet filled with it
    EventMoment m_runStart;
};
