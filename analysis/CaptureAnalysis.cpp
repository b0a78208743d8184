#include "analysis/CaptureAnalysis.h"

#include "data/LineCutter.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The clock tells a gap from a step of the station's clock by the gap rule's own periods.
AnalysisSettings WithClockGapRule(AnalysisSettings settings)
{
    settings.time.gapPeriods = settings.behaviour.gap.periods;
    return settings;
}

} // namespace

// Records from the reading thread to the analysing one, in batches through a short queue, so that
// neither waits on the other record by record. A batch owns the texts of its lines.
class CaptureAnalysis::Pipe
{
public:
    struct Batch
    {
        std::vector<CaptureRecord> records;
        std::vector<std::optional<double>> periods;
        // The scales each record changed: those of record i end at changesEnd[i].
        std::vector<GapeReferences::Change> changes;
        std::vector<std::size_t> changesEnd;
        // Reserved for the longest lines of a whole batch, so that the records' texts never move.
        std::vector<char> text;
    };

    // The reading thread's side. Throws Stopped once the analysing side has given up.
    struct Stopped
    {
    };
    void Add(const CaptureRecord& record, std::optional<double> period,
             const std::vector<GapeReferences::Change>& changes)
    {
        if (m_filling.records.empty() && m_filling.text.capacity() == 0)
            m_filling.text.reserve(kBatchRecords * LineCutter::kCapacity);
        CaptureRecord& added = m_filling.records.emplace_back(record);
        if (record.text) {
            added.text = m_filling.text.data() + m_filling.text.size();
            m_filling.text.insert(m_filling.text.end(), record.text, record.text + record.textLength);
        }
        m_filling.periods.push_back(period);
        m_filling.changes.insert(m_filling.changes.end(), changes.begin(), changes.end());
        m_filling.changesEnd.push_back(m_filling.changes.size());
        if (m_filling.records.size() == kBatchRecords)
            Pass();
    }
    // The source has fed everything, or failed (error set) after the records still passed on.
    void End(std::exception_ptr error)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_filling.records.empty())
            m_full.push_back(std::move(m_filling));
        m_error = error;
        m_ended = true;
        m_changed.notify_all();
    }

    // The analysing thread's side: the next batch, false at the end.
    bool Next(Batch& batch)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!batch.records.empty() || batch.text.capacity() > 0) {
            batch.records.clear();
            batch.periods.clear();
            batch.changes.clear();
            batch.changesEnd.clear();
            batch.text.clear();
            m_spare.push_back(std::move(batch));
        }
        m_changed.wait(lock, [&] { return !m_full.empty() || m_ended; });
        if (m_full.empty())
            return false;
        batch = std::move(m_full.front());
        m_full.pop_front();
        if (m_full.size() == kWakeAt)
            m_changed.notify_all();
        return true;
    }
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    // After the reading thread ended: what failed there, if anything.
    std::exception_ptr Error() const { return m_error; }

private:
    // Small batches: what one thread writes is still in the caches when the other reads it.
    static constexpr std::size_t kBatchRecords = 256;
    static constexpr std::size_t kQueued = 8;
    // A thread that waits for the other is woken once half the queue is there for it (or gone),
    // not at every batch.
    static constexpr std::size_t kWakeAt = kQueued / 2;

    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_full.size() < kQueued || m_stopped; });
        if (m_stopped)
            throw Stopped();
        m_full.push_back(std::move(m_filling));
        m_filling = Batch();
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        }
        if (m_full.size() == kWakeAt)
            m_changed.notify_all();
    }

    // The reading thread's own, written at every record: on cache lines of its own.
    alignas(64) Batch m_filling;
    alignas(64) std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;
    std::vector<Batch> m_spare;
    bool m_ended = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};

CaptureAnalysis::CaptureAnalysis(const AnalysisSettings& settings, AnalysisListener& listener)
    : m_settings(WithClockGapRule(settings)),
      m_listener(listener),
      m_behaviour(std::make_unique<Behaviour>(m_settings.behaviour)),
      m_reader(m_settings.time, *this),
      m_references(std::make_unique<GapeReferences>(m_settings.behaviour))
{
}

void CaptureAnalysis::Feed(const std::uint8_t* data, std::size_t size, std::optional<double> arrival)
{
    m_reader.Feed(data, size, arrival);
}

void CaptureAnalysis::BeginCapture(std::uint32_t capture, std::uint64_t firstLine)
{
    m_reader.BeginCapture(capture, firstLine);
}

void CaptureAnalysis::Read(const std::function<void(HistoryTarget&)>& feed, RecordSink* reading)
{
    Pipe pipe;
    m_pipe = &pipe;
    m_reading = reading;
    std::thread thread([&] {
        try {
            feed(m_reader);
            pipe.End(nullptr);
        } catch (const Pipe::Stopped&) {
            pipe.End(nullptr);
        } catch (...) {
            pipe.End(std::current_exception());
        }
    });
    std::exception_ptr error;
    try {
        Pipe::Batch batch;
        while (pipe.Next(batch)) {
            const GapeReferences::Change* changes = batch.changes.data();
            for (std::size_t at = 0; at < batch.records.size(); ++at) {
                const GapeReferences::Change* const end = batch.changes.data() + batch.changesEnd[at];
                Deliver(batch.records[at], batch.periods[at], changes, end);
                changes = end;
            }
        }
    } catch (...) {
        error = std::current_exception();
        pipe.Stop();
    }
    thread.join();
    m_pipe = nullptr;
    m_reading = nullptr;
    if (!error)
        error = pipe.Error();
    if (error)
        std::rethrow_exception(error);
}

void CaptureAnalysis::Finish()
{
    m_behaviour->Finish(*this);
}

void CaptureAnalysis::Restart()
{
    m_reader.Restart();
    m_references = std::make_unique<GapeReferences>(m_settings.behaviour);
    m_behaviour = std::make_unique<Behaviour>(m_settings.behaviour);
}

void CaptureAnalysis::OnRecord(const CaptureRecord& record)
{
    m_changes.clear();
    if (record.kind == LineKind::Values)
        m_references->Learn(record, m_changes);
    if (m_pipe) {
        if (m_reading)
            m_reading->OnRecord(record);
        m_pipe->Add(record, m_reader.Clock().Period(), m_changes);
    } else {
        Deliver(record, m_reader.Clock().Period(), m_changes.data(), m_changes.data() + m_changes.size());
    }
}

void CaptureAnalysis::Deliver(const CaptureRecord& record, std::optional<double> period,
                              const GapeReferences::Change* begin, const GapeReferences::Change* end)
{
    for (const GapeReferences::Change* change = begin; change != end; ++change)
        m_behaviour->Rescale(change->clam, change->scale);
    if (record.kind == LineKind::Values)
        m_behaviour->Observe(record, period, *this);
    m_listener.OnRecord(record, *m_behaviour);
}

void CaptureAnalysis::OnEvent(const BehaviourEvent& event)
{
    m_listener.OnEvent(event);
}
