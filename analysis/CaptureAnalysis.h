// A capture analysed as it is read: bytes in (with the time they arrived, when followed live),
// records and behaviour events out. The batch commands feed a file through it at full speed; a
// live follower feeds it what the monitor writes; both see the same events.
//
// The analysis layer in brief:
//   CaptureReader   bytes -> CaptureRecord per line (LineCutter's cut, DecodeRecord's values, field
//                   states, time from the leading field or --start/--period, line number)
//   RecordClock     record times and the never-decreasing clock; the record period
//   GapeReferences  per record: each animal's learnt references, the scale of its opening %
//   Behaviour       per record: ClamBehaviour x 16 (opening %, closure with hysteresis, flat /
//                   stuck open / out of range), data gaps, GroupAlarm
//   BehaviourEvent  what is reported (kind, phase, clam, moments, duration, depth, animals)
//   BehaviourSettings  every threshold, as data
//   CaptureAnalysis reader + behaviour behind one Feed / Finish / Restart, to an AnalysisListener;
//                   Read pipelines a whole history for the batch commands
#pragma once

#include "analysis/Behaviour.h"
#include "analysis/CaptureReader.h"
#include "analysis/GapeReference.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AnalysisSettings
{
    TimeSettings time;
    BehaviourSettings behaviour;
};

class AnalysisListener
{
public:
    // Every line, in order; a line with values after the behaviour has seen it (and after the
    // events it caused), so `behaviour` tells each animal's state at this record.
    virtual void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) = 0;
    virtual void OnEvent(const BehaviourEvent& event) = 0;

protected:
    ~AnalysisListener() = default;
};

class CaptureAnalysis : public HistoryTarget, private RecordSink, private EventSink
{
public:
    CaptureAnalysis(const AnalysisSettings& settings, AnalysisListener& listener);

    void Feed(const std::uint8_t* data, std::size_t size, std::optional<double> arrival);
    void Feed(const std::uint8_t* data, std::size_t size) override { Feed(data, size, std::nullopt); }
    // The next capture of a history: the behaviour goes on across it, the time between two
    // acquisitions being a gap like any other.
    void BeginCapture(std::uint32_t capture, std::uint64_t firstLine) override;
    // A whole history at full speed, in place of Feed and BeginCapture: `feed` hands it to the
    // target on a thread of its own, where it is read (cut, decoded, timed) and each record goes to
    // `reading` first, when given; the behaviour and the listener run on the caller's thread and
    // see what Feed would show them, in the same order. An error of `feed` or of the listener ends
    // both threads and is thrown here. Reader() is the caller's again once it returns.
    void Read(const std::function<void(HistoryTarget&)>& feed, RecordSink* reading = nullptr);
    // End of input: reports what still stands (phase Ongoing). Nothing more is to be fed after it.
    void Finish();
    // The capture was emptied for a new acquisition: everything starts afresh.
    void Restart();

    const CaptureReader& Reader() const { return m_reader; }
    const Behaviour& State() const { return *m_behaviour; }

private:
    class Pipe;

    void OnRecord(const CaptureRecord& record) override;
    void OnEvent(const BehaviourEvent& event) override;
    // A record to the behaviour and the listener; period: the reader's record period after it;
    // [begin, end): the scales it changed.
    void Deliver(const CaptureRecord& record, std::optional<double> period, const GapeReferences::Change* begin,
                 const GapeReferences::Change* end);

    AnalysisSettings m_settings;
    AnalysisListener& m_listener;
    std::unique_ptr<Behaviour> m_behaviour;
    // While Read runs: where the reading thread's records go.
    Pipe* m_pipe = nullptr;
    RecordSink* m_reading = nullptr;
    // The reading side, which Read's thread writes at every record: on cache lines of its own,
    // apart from what the caller's thread reads at every record.
    alignas(64) CaptureReader m_reader;
    // Learnt where the records are read; what a record changed, for the record being read.
    std::unique_ptr<GapeReferences> m_references;
    std::vector<GapeReferences::Change> m_changes;
};
