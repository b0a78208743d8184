#include "station/StationStore.h"

#include <cstring>

StoreTransaction::~StoreTransaction()
{
    if (!m_open)
        return;
    try {
        m_store.Rollback();
    } catch (const StoreError&) {
        // What was not committed is not in the store, whether or not the rollback said so.
    }
}

void StoreTransaction::Commit()
{
    m_store.Commit();
    m_open = false;
}

std::uint64_t BlockHash(const std::uint8_t* data, std::size_t size)
{
    // Each word mixed in by a multiply and a shift, both one to one, so that blocks that differ in
    // one word always differ in their hash.
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    }
    std::uint64_t last = 0;
    if (at < size)
        std::memcpy(&last, data + at, size - at);
    hash = (hash ^ last) * 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 29);
}
