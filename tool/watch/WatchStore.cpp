/*
 * Gathers a followed capture's lines and events and commits them to the station store in batches.
 * Bytes opens a transaction or, while another program writes, puts the bytes in m_waiting; Event
 * keeps the latest row of each episode in m_events; Tick flushes the lines, adds the events and
 * commits. These steps run through Guarded, so the first StoreError stops the storing for good but
 * not the caller.
 */
#include "tool/watch/WatchStore.h"

#include "tool/formats/EventText.h"

#include "tool/platform/Files.h"

#include <utility>

namespace {

// A store that cannot be used is a file problem of the command's, as a capture that cannot be read.
std::unique_ptr<StationStore> OpenStore(const std::string& path)
{
    try {
        return OpenStationStore(path, true);
    } catch (const StoreError& error) {
        throw IoError(error.Path(), error.Reason());
    }
}

}  // namespace

WatchStore::WatchStore(const std::string& path, const std::string& capture, const TimeSettings& time,
                       std::function<void(const std::string&)> notice)
    : m_store(OpenStore(path)),
      m_capture(capture),
      m_time(time),
      m_notice(std::move(notice)),
      m_appender(std::make_unique<CaptureAppender>(*m_store, m_capture, m_time, nullptr))
{
}

// Commits what is left, waiting for another writer if there is one.
WatchStore::~WatchStore()
{
    Tick(true);
}

// A problem of the store ends the storing: what was committed stays, as a watch killed would leave it.
template <class Step>
void WatchStore::Guarded(Step step)
{
    if (m_failed)
        return;
    try {
        step();
    } catch (const StoreError& error) {
        m_failed = true;
        m_notice(std::string(error.what()) + "; the store keeps what was committed before, and no more is stored");
        try {
            if (m_open)
                m_store->Rollback();
        } catch (const StoreError&) {
            // Not committed is not kept, whatever the rollback says.
        }
        // With no transaction and nothing waiting, Tick returns at once from here on.
        m_open = false;
        m_waiting.clear();
        m_events.clear();
    }
}

bool WatchStore::Open(bool wait)
{
    if (wait) {
        m_store->Begin();
    } else if (!m_store->TryBegin()) {
        if (!m_busy)
            m_notice(m_store->Path() + ": another program is writing the store; the lines wait until it is done");
        m_busy = true;
        return false;
    }
    // Set before the waiting bytes are fed, so that Guarded rolls the transaction back if Feed
    // throws. Those bytes go in ahead of any new ones, which keeps the capture's order.
    m_open = true;
    if (m_busy)
        m_notice(m_store->Path() + ": the lines that waited go in");
    m_busy = false;
    if (!m_waiting.empty()) {
        m_appender->Feed(m_waiting.data(), m_waiting.size());
        m_waiting.clear();
        m_waiting.shrink_to_fit();
    }
    return true;
}

void WatchStore::Bytes(const char* data, std::size_t size)
{
    Guarded([&] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        if (m_open || Open(false)) {
            m_appender->Feed(bytes, size);
            return;
        }
        // Exactly 64 MB may wait; one byte more throws, and Guarded then ends the storing.
        m_waiting.insert(m_waiting.end(), bytes, bytes + size);
        if (m_waiting.size() > kMaxWaiting)
            throw StoreError(m_store->Path(), "another program kept writing the store while " +
                                                  std::to_string(kMaxWaiting >> 20) + " MB of lines waited");
    });
}

void WatchStore::Record(const CaptureRecord& record)
{
    if (!m_failed)
        m_appender->Record(record);
}

void WatchStore::Event(const BehaviourEvent& event)
{
    if (!IsEventRow(event) || m_failed)
        return;
    StoredEvent row = StoredEventFrom(event, 0, m_time.utcOffsetMinutes);
    // A later phase of the same episode replaces the earlier row. The capture number is 0 until
    // Tick fills it in.
    m_events[{row.startLine, row.event, row.clam}] = std::move(row);
}

void WatchStore::NewAcquisition()
{
    // The old capture's lines must be committed through its own appender before that is replaced.
    // Events still unstored are dropped, as they would otherwise get the next capture's number.
    Tick(true);
    m_events.clear();
    m_appender = std::make_unique<CaptureAppender>(*m_store, m_capture, m_time, nullptr);
}

void WatchStore::Tick(bool now)
{
    if ((!m_open && m_waiting.empty()) || (!now && Clock::now() - m_committed < kCommitInterval))
        return;
    Guarded([&] {
        if (!m_open && !Open(now))
            return;
        m_appender->Flush();
        // While the number is 0 the events stay in m_events for a later Tick.
        if (const std::int64_t capture = m_appender->Capture().id) {
            for (auto& [key, row] : m_events) {
                row.capture = capture;
                m_store->UpsertEvent(row);
            }
            m_events.clear();
        }
        m_store->Commit();
        // Cleared only after Commit returns, so a Commit that throws is still rolled back.
        m_open = false;
        m_committed = Clock::now();
    });
}
