/*
 * Gathers timed records into fixed wall-clock intervals and writes one CSV row for each run of
 * records that share an interval. The option texts are checked first, then WriteIntervalTable
 * sends the capture through the analysis, which calls OnRecord for its records. The table holds
 * the sums of a single interval: a record of another interval writes the row and starts afresh,
 * and Finish writes the last one. The header must come before the analysis and Finish before the
 * run is closed. Header and Write go through channels, figures and clams in the same order, which
 * keeps values under their names.
 */
#include "tool/commands/IntervalTable.h"

#include "analysis/CivilDate.h"
#include "tool/commands/AnalysisOptions.h"
#include "tool/commands/BehaviourTable.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/NumberText.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace {

// Read in both directions: option text to figure in FiguresFrom, figure to column name in
// FigureName.
constexpr std::pair<const char*, IntervalFigure> kFigureNames[] = {
    {"mean", IntervalFigure::Mean}, {"min", IntervalFigure::Min}, {"max", IntervalFigure::Max},
    {"count", IntervalFigure::Count}};

const char* FigureName(IntervalFigure figure)
{
    for (const auto& [name, known] : kFigureNames)
        if (known == figure)
            return name;
    return "";
}

} // namespace

int IntervalFrom(const std::string& text)
{
    const std::optional<double> seconds = ParseDuration(text);
    // The range is tested before the cast and the remainder, so the divisor is at least 1. "15m"
    // is 900 seconds and divides 86400 into 96 intervals; "7m" is 420 and leaves 300 over, so it
    // is refused.
    if (!seconds || *seconds < 1 || *seconds > kSecondsPerDay || *seconds != std::floor(*seconds) ||
        kSecondsPerDay % static_cast<std::int64_t>(*seconds) != 0)
        throw CLI::ValidationError("--every", "wants an interval that divides a day, such as 1m, 5m, 15m, 30m, 1h, "
                                              "6h or 1d, not '" + text + "'");
    return static_cast<int>(*seconds);
}

std::vector<IntervalFigure> FiguresFrom(const std::vector<std::string>& names)
{
    if (names.empty())
        return {IntervalFigure::Mean, IntervalFigure::Min, IntervalFigure::Max};
    std::vector<IntervalFigure> figures;
    for (const std::string& name : names) {
        const auto known = std::find_if(std::begin(kFigureNames), std::end(kFigureNames),
                                        [&](const auto& figure) { return name == figure.first; });
        if (known == std::end(kFigureNames))
            throw CLI::ValidationError("--stats", "wants figures from mean, min, max and count, not '" + name + "'");
        // A figure named twice would give two columns of the same name.
        if (std::find(figures.begin(), figures.end(), known->second) != figures.end())
            throw CLI::ValidationError("--stats", "names " + name + " twice");
        figures.push_back(known->second);
    }
    return figures;
}

int WriteIntervalTable(const CaptureOptionText& options, const AnalysisSettings& settings, int seconds,
                       std::vector<IntervalFigure> figures)
{
    CaptureRun run(options, settings.time);
    IntervalTable table(run.Output(), seconds, std::move(figures));
    table.Header();
    CaptureAnalysis analysis(settings, table);
    run.Analyse(analysis);
    // The last interval is still held in the table when the analysis ends, so it must be written
    // before Done closes the run.
    table.Finish();
    const int status = run.Done(analysis.Reader());
    // Told on standard error, so that the table on standard output stays pure CSV; the exit status
    // is not changed by it.
    if (table.Untimed() > 0)
        std::cerr << "clamtool: " << run.Shown() << ": " << table.Untimed()
                  << (table.Untimed() == 1 ? " record" : " records") << " without a time left out of the intervals\n";
    return status;
}

IntervalTable::IntervalTable(OutputFile& output, int seconds, std::vector<IntervalFigure> figures)
    : m_output(output), m_seconds(seconds), m_figures(std::move(figures))
{
}

void IntervalTable::Header()
{
    std::string header = "time,records";
    for (int channel = 0; channel < kChannelCount; ++channel)
        for (IntervalFigure figure : m_figures)
            header += "," + ChannelColumn(channel) + " " + FigureName(figure);
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const std::string name = ",clam " + std::to_string(clam);
        header += name + " open [%]" + name + " closed [%]";
    }
    m_output.Write(header + "\r\n");
}

void IntervalTable::OnRecord(const CaptureRecord& record, const Behaviour& behaviour)
{
    // Lines without values count neither as records nor as untimed ones.
    if (record.kind != LineKind::Values)
        return;
    if (!record.time) {
        ++m_untimed;
        return;
    }
    // The wall clock's second, floored, so that times before 1970 fall in their own interval too.
    const std::int64_t civil = record.time->civilSeconds;
    Timestamp start = *record.time;
    // The second remainder keeps the offset from 0 to m_seconds - 1. With 900 seconds, 1000 gives
    // 100 and starts at 900; -100 gives -100, then 800, and starts at -900, where a plain
    // remainder would give 0.
    start.civilSeconds = civil - ((civil % m_seconds) + m_seconds) % m_seconds;
    // The row shows the interval's start, so the fraction of the record that opened it is dropped.
    start.micros = 0;
    start.fractionDigits = 0;
    if (!SameInterval(start)) {
        // There is no earlier interval to write before the first timed record.
        if (m_start)
            Write();
        Begin(start);
    }
    ++m_records;
    for (int index = 0; index < kChannelCount; ++index) {
        if (!record.Usable(index))
            continue;
        Channel& channel = m_channels[index];
        const float value = record.value[index];
        // The first usable value sets min and max, since the initial 0 is no reading. This relies
        // on count being raised after both lines.
        channel.min = channel.count == 0 ? value : std::min(channel.min, value);
        channel.max = channel.count == 0 ? value : std::max(channel.max, value);
        channel.sum += value;
        ++channel.count;
    }
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const AnimalState state = StateOf(behaviour.Clam(clam));
        // A comparison adds 1 or 0. An animal in neither state adds to neither count, so its two
        // shares need not make 100 percent.
        m_open[clam - 1] += state == AnimalState::Open;
        m_closed[clam - 1] += state == AnimalState::Closed;
    }
}

void IntervalTable::Finish()
{
    if (m_start)
        Write();
}

// The zone and offset count as well: when the clock is set back an hour, the same wall-clock
// interval seen under the new offset gets its own row.
bool IntervalTable::SameInterval(const Timestamp& start) const
{
    return m_start && m_start->civilSeconds == start.civilSeconds && m_start->zone == start.zone &&
           m_start->offsetMinutes == start.offsetMinutes;
}

// Clears all that Write reads; m_untimed stays, as it counts over the whole capture.
void IntervalTable::Begin(const Timestamp& start)
{
    m_start = start;
    m_records = 0;
    m_channels = {};
    m_open = {};
    m_closed = {};
}

void IntervalTable::Write()
{
    // A comma and the longest figure text; 20 is the digits of the largest 64-bit count.
    constexpr std::size_t kFigureMax = 1 + std::max<std::size_t>(kFloatTextMax, 20);
    // An upper limit for the whole row, reserved once because the writers below put characters
    // through a bare pointer without checking for room.
    const std::size_t most = kTimestampTextMax + 22 + kChannelCount * m_figures.size() * kFigureMax +
                             kClamCount * 2 * (1 + kPercentTextMax) + 2;
    char* const begin = m_output.Reserve(most);
    char* out = FormatTimestamp(*m_start, begin);
    *out++ = ',';
    out = WriteUnsigned(out, m_records);
    for (const Channel& channel : m_channels) {
        for (IntervalFigure figure : m_figures) {
            *out++ = ',';
            if (figure == IntervalFigure::Count)
                out = WriteUnsigned(out, channel.count);
            else if (channel.count == 0)
                continue;
            else if (figure == IntervalFigure::Mean)
                // The values are single precision: so is their mean's text.
                out = WriteFloat(out, static_cast<float>(channel.sum / static_cast<double>(channel.count)));
            else
                out = WriteFloat(out, figure == IntervalFigure::Min ? channel.min : channel.max);
        }
    }
    // Not zero here: an interval is begun by a record that is then counted. With 900 records, 450
    // of them open, the share is 50 percent.
    const double records = static_cast<double>(m_records);
    for (int clam = 0; clam < kClamCount; ++clam) {
        *out++ = ',';
        out = WritePercent(out, 100.0 * static_cast<double>(m_open[clam]) / records);
        *out++ = ',';
        out = WritePercent(out, 100.0 * static_cast<double>(m_closed[clam]) / records);
    }
    *out++ = '\r';
    *out++ = '\n';
    // The row takes up what was really written, not the larger size reserved.
    m_output.Advance(static_cast<std::size_t>(out - begin));
}
