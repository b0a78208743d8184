#include "station/StationStore.h"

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

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash)
{
    for (std::size_t at = 0; at < size; ++at) {
        hash ^= data[at];
        hash *= 1099511628211ull;
    }
    return hash;
}
