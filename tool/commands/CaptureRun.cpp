#include "tool/commands/CaptureRun.h"

#include "analysis/CivilDate.h"
#include "data/LineCutter.h"
#include "tool/platform/CaptureFiles.h"

#ifdef CLAMTOOL_STORE
#include "station/StationStore.h"
#include "station/StoreHistory.h"
#endif

#include <filesystem>
#include <iostream>

namespace {

// A date alone: the day's first moment, and for --to the next day's, so that the day is whole.
std::optional<Timestamp> RangeSide(const std::string& option, const std::string& text, bool end)
{
    std::optional<Timestamp> time = ParseTimestamp(text);
    if (!time && text.size() == 10 && (time = ParseTimestamp(text + " 00:00:00")) && end)
        time->civilSeconds += kSecondsPerDay;
    if (!time)
        throw CLI::ValidationError(option, "wants a date such as 2026-05-01 or a date-time such as "
                                           "2026-05-01T08:00:00, not '" + text + "'");
    return time;
}

std::string LinePlace(LinePosition position, const std::vector<std::string>* files)
{
    std::string place = "line " + std::to_string(position.line);
    if (files)
        place = (*files)[position.capture] + " " + place;
    return place;
}

#ifdef CLAMTOOL_STORE
// The store's history, its failures told as every file's are.
class StoreSource : public HistorySource
{
public:
    StoreSource(const std::string& path, const TimeRange& range)
    {
        Translated([&] { m_store = OpenStoreHistory(path, range); });
    }
    const std::vector<std::string>& Names() const override { return m_store->Names(); }
    void Feed(HistoryTarget& target) override
    {
        Translated([&] { m_store->Feed(target); });
    }

private:
    template <class Step>
    static void Translated(Step step)
    {
        try {
            step();
        } catch (const StoreError& error) {
            throw IoError(error.Path(), error.Reason());
        }
    }

    std::unique_ptr<HistorySource> m_store;
};
#endif

} // namespace

void AddCaptureOptions(CLI::App& command, CaptureOptionText& text, const std::string& outputHelp, bool outputRequired)
{
    command
        .add_option("CAPTURE", text.captures,
                    "the capture files, read as one history in the order of their first record's time (\"-\": "
                    "standard input); a folder stands for its *.txt files, a name with * or ? for the files "
                    "it matches");
#ifdef CLAMTOOL_STORE
    command.add_option("--db", text.db, "read the station store FILE (see 'clamtool import') in place of captures")
        ->type_name("FILE");
#endif
    command.add_option("-o,--output", text.output, outputHelp)->type_name("FILE")->required(outputRequired);
    command.add_option("--from", text.from,
                       "only records at TIME or later (ISO 8601; a date alone: from its start); captures wholly "
                       "outside the range are not read")
        ->type_name("TIME");
    command.add_option("--to", text.to, "only records before TIME (a date alone: to its end, the whole day)")
        ->type_name("TIME");
    AddTimeOptions(command, text.time);
    AddBehaviourOptions(command, text.behaviour);
}

TimeSettings CaptureTimeSettings(const CLI::App& command, const CaptureOptionText& text)
{
    TimeSettings settings = TimeSettingsFrom(command, text.time);
    const auto instant = [&](const std::string& option, const std::string& value, bool end) {
        return RangeSide(option, value, end)->WithDefaultOffset(settings.utcOffsetMinutes).Instant();
    };
    if (command.count("--from") > 0)
        settings.range.from = instant("--from", text.from, false);
    if (command.count("--to") > 0)
        settings.range.to = instant("--to", text.to, true);
    if (settings.range.from && settings.range.to && *settings.range.from >= *settings.range.to)
        throw CLI::ValidationError("--from", "'" + text.from + "' is not before --to '" + text.to + "'");
    return settings;
}

CaptureRun::CaptureRun(const CaptureOptionText& options, const TimeSettings& time) : m_output(options.output)
{
#ifdef CLAMTOOL_STORE
    if (options.captures.empty() == options.db.empty())
        throw CLI::ValidationError("CAPTURE", options.db.empty() ? "is required (or --db FILE)"
                                                                 : "is read from the store: give either, not both");
    if (!options.db.empty()) {
        m_source = std::make_unique<StoreSource>(options.db, time.range);
        m_many = true;
        return;
    }
#else
    if (options.captures.empty())
        throw CLI::ValidationError("CAPTURE", "is required");
#endif
    std::vector<std::string> files = ExpandCaptures(options.captures);
    if (files.size() > 1 && std::find(files.begin(), files.end(), "-") != files.end())
        throw CLI::ValidationError("CAPTURE", "\"-\" (standard input) is read alone, not among other captures");
    m_many = files.size() != 1 || options.captures.size() != 1 || files.front() != options.captures.front();
    m_source = std::make_unique<CaptureFiles>(std::move(files), time);
}

std::string CaptureRun::Title() const
{
    const std::vector<std::string>& names = m_source->Names();
    if (m_many)
        return std::to_string(names.size()) + (names.size() == 1 ? " capture" : " captures");
    if (names.front() == "-")
        return "standard input";
    const std::string name = std::filesystem::path(names.front()).filename().string();
    return name.empty() ? names.front() : name;
}

void CaptureRun::Analyse(CaptureAnalysis& analysis)
{
    analysis.Read([&](HistoryTarget& target) { m_source->Feed(target); });
    analysis.Finish();
}

void CaptureRun::Read(CaptureReader& reader)
{
    m_source->Feed(reader);
}

void CaptureRun::Feed(HistoryTarget& target)
{
    m_source->Feed(target);
}

LostLines LostLines::Of(const CaptureReader& reader)
{
    return {reader.Counts(), reader.Clock().Untimed(), reader.Clock().FirstUntimed(), reader.Unfinished()};
}

int CaptureRun::Done(const CaptureReader& reader)
{
    return Done(LostLines::Of(reader));
}

int CaptureRun::Done(const LostLines& lost)
{
    m_output.Commit();
    const std::string note = LostLinesNote(lost, Files());
    if (!note.empty())
        std::cerr << "clamtool: " << Shown() << ": " << note << "\n";
    return 0;
}

std::string LostLinesNote(const CaptureReader& reader, const std::vector<std::string>* files)
{
    return LostLinesNote(LostLines::Of(reader), files);
}

std::string LostLinesNote(const LostLines& lost, const std::vector<std::string>* files)
{
    const ReaderCounts& counts = lost.counts;
    std::string note;
    // "N line(s) <what>".
    const auto add = [&](std::uint64_t count, const std::string& what, const char* one = " line ",
                         const char* many = " lines ") {
        if (count == 0)
            return;
        note += (note.empty() ? "" : ", ") + std::to_string(count) + (count == 1 ? one : many) + what;
    };
    add(counts.noValueLines, "without value fields");
    add(counts.droppedLines, "dropped as longer than " + std::to_string(LineCutter::kMaxLineLength) + " bytes");
    add(counts.otherFieldCountLines, "with another number of value fields than the instrument's " +
                                         std::to_string(kInstrumentFields) + ", their values left out (the first: " +
                                         LinePlace(counts.firstOtherFieldCount, files) + ")");
    add(lost.untimed, "with values but no date-time of its own among lines with one (the first: " +
                          LinePlace(lost.firstUntimed, files) + ")");
    add(counts.unfinishedLines, "ending in an unfinished line, not decoded", " capture ", " captures ");
    if (lost.unfinished > 0)
        note += (note.empty() ? "" : ", ") + std::string("an unfinished last line of ") +
                std::to_string(lost.unfinished) + " bytes not decoded";
    if (note.empty())
        return note;
    return "of " + std::to_string(counts.lines) + " lines: " + note;
}
