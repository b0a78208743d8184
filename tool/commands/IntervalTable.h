// The capture in intervals of the records' own time (`table --every`): per interval its start,
// the records in it, each channel's figures and each animal's share of them open and closed.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "tool/commands/CaptureRun.h"
#include "tool/platform/Files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class IntervalFigure : std::uint8_t { Mean, Min, Max, Count };

// --every: "15m", "1h", "1d", "30s" ... in seconds, a whole number of them that divides a day, so
// that intervals begin at the same wall-clock times every day.
// --stats: "mean", "min", "max", "count" in the order of their columns; mean, min, max when none.
// Both throw CLI::ValidationError for anything else.
int IntervalFrom(const std::string& text);
std::vector<IntervalFigure> FiguresFrom(const std::vector<std::string>& names);

// Intervals are aligned to the wall clock as the records write it, midnight included, and keep
// the records' zone. Rows come as the records do: an interval without records gives none, and
// records that go back to an interval already written give it a second row.
class IntervalTable : public AnalysisListener
{
public:
    IntervalTable(OutputFile& output, int seconds, std::vector<IntervalFigure> figures);

    void Header();
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent&) override {}
    // The capture ended: the last interval is written.
    void Finish();
    // Records with values that carried no time, left out.
    std::uint64_t Untimed() const { return m_untimed; }

private:
    struct Channel
    {
        double sum = 0.0;
        float min = 0.0f;
        float max = 0.0f;
        std::uint64_t count = 0;
    };

    // An interval is its first second on the wall clock and the zone of its records.
    bool SameInterval(const Timestamp& start) const;
    void Begin(const Timestamp& start);
    void Write();

    OutputFile& m_output;
    std::int64_t m_seconds;
    std::vector<IntervalFigure> m_figures;
    std::optional<Timestamp> m_start;
    std::uint64_t m_records = 0;
    std::array<Channel, kChannelCount> m_channels{};
    std::array<std::uint64_t, kClamCount> m_open{};
    std::array<std::uint64_t, kClamCount> m_closed{};
    std::uint64_t m_untimed = 0;
};

// table --every: the capture read through the analysis into an interval table; the exit status.
int WriteIntervalTable(const CaptureOptionText& options, const AnalysisSettings& settings, int seconds,
                       std::vector<IntervalFigure> figures);
