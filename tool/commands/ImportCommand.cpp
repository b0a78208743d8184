// clamtool import: captures into the station store, adding only what it does not hold yet, with
// each capture's episodes derived anew from what the store then holds of it.
#include "station/CaptureAppender.h"
#include "tool/commands/AnalysisOptions.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/commands/StoreEvents.h"
#include "tool/platform/CaptureFiles.h"
#include "tool/platform/Files.h"

#include <functional>
#include <iostream>
#include <memory>

namespace {

// Filled by CLI11 during parsing and read when the import runs.
struct ImportOptions
{
    std::vector<std::string> captures;
    std::string db;
    TimeOptionText time;
    BehaviourOptionText behaviour;
};

// The count with its noun: "1 line", but "0 lines" and "2 lines".
std::string Lines(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// What the import of one capture did, for standard error.
std::string Told(const CaptureAppender& appender, std::size_t episodes)
{
    const std::uint64_t added = appender.AddedLines();
    const std::string range = added == 0 ? std::string()
                                         : " (lines " + std::to_string(appender.FirstAddedLine()) + "-" +
                                               std::to_string(appender.FirstAddedLine() + added - 1) + ")";
    std::string told;
    switch (appender.Result()) {
    case CaptureAppender::Outcome::Undecided:
        told = "no complete line; nothing added";
        break;
    case CaptureAppender::Outcome::New:
        told = Lines(added) + " added as a new capture" + range;
        break;
    case CaptureAppender::Outcome::Stored:
        told = added == 0 ? "nothing new: the store holds its " + Lines(appender.Capture().lines)
                          : Lines(added) + " added to the capture the store holds" + range;
        break;
    case CaptureAppender::Outcome::Parted:
        told = appender.FirstAddedLine() > 1
                   ? "a new capture that parts from a stored one after its line " +
                         std::to_string(appender.FirstAddedLine() - 1) + ": " + Lines(added) + " added" + range
                   : "a new capture that begins as a stored one: " + Lines(added) + " added" + range;
        break;
    }
    // Episodes are mentioned where lines were added or the capture parted from another; otherwise
    // the stored episodes were not touched and a count of 0 would mislead.
    if (added > 0 || appender.Result() == CaptureAppender::Outcome::Parted)
        told += "; " + std::to_string(episodes) + (episodes == 1 ? " episode" : " episodes") + " of its events";
    if (appender.Unfinished() > 0)
        told += "; an unfinished last line of " + std::to_string(appender.Unfinished()) +
                " bytes waits for the next import";
    return told;
}

// The analysis of what is added, after the stored lines before it: its records give the blocks
// their times, its events the capture's episodes. The capture is read, cut into blocks and
// written on the analysis's reading thread, the behaviour follows on the caller's.
class AddedLines : public AppendReader, public AnalysisListener, private RecordSink
{
public:
    // appender is a reference to the caller's pointer, because the CaptureAppender is built after
    // this object and takes its address. The pointer may still be null here, but must be set
    // before Import is called.
    AddedLines(const AnalysisSettings& settings, CaptureAppender*& appender)
        : m_appender(appender), m_collector(settings.time.utcOffsetMinutes), m_analysis(settings, *this)
    {
    }

    // The capture's bytes to the appender, which hands what is to be added to Read.
    void Import(const std::function<void()>& append)
    {
        m_analysis.Read(
            [&](HistoryTarget& target) {
                // The target exists once the analysis calls back, and it must be known before
                // append runs, since append leads to Read, which feeds it.
                m_target = &target;
                append();
            },
            this);
    }
    // Called by the appender with the bytes to analyse. m_read remembers that there were some,
    // which later decides whether the stored episodes are replaced.
    void Read(const std::uint8_t* data, std::size_t size) override
    {
        m_read = true;
        m_target->Feed(data, size);
    }
    // The record with its behaviour goes to the collector; the overload without behaviour below
    // goes to the appender.
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override
    {
        m_collector.OnRecord(record, behaviour);
    }
    void OnEvent(const BehaviourEvent& event) override { m_collector.OnEvent(event); }

    // Nothing when nothing was added: the episodes stored stay.
    std::optional<std::vector<StoredEvent>> Episodes(std::int64_t capture)
    {
        // nullopt differs from an empty list: the first leaves the stored events alone, the second
        // replaces them with none.
        if (!m_read)
            return std::nullopt;
        // Finishing comes before collecting, so that events the analysis reports at the end are
        // among the episodes.
        m_analysis.Finish();
        return m_collector.Episodes(capture);
    }

private:
    // Needs m_appender to be set, which the free Import function does before any byte is read.
    void OnRecord(const CaptureRecord& record) override { m_appender->Record(record); }

    CaptureAppender*& m_appender;
    EpisodeCollector m_collector;
    CaptureAnalysis m_analysis;
    HistoryTarget* m_target = nullptr;
    bool m_read = false;
};

// One capture in one transaction: its new lines and, when it has any, its episodes anew.
void Import(StationStore& store, const std::string& path, const AnalysisSettings& settings)
{
    // Declared first and so destroyed last: the appender and the analysis are gone before the
    // transaction ends, also when an exception leaves the function.
    StoreTransaction transaction(store);
    CaptureAppender* appender = nullptr;
    AddedLines added(settings, appender);
    CaptureAppender appending(store, path, settings.time, &added);
    // Closes the circle between the two objects: added could not be given the appender before it
    // existed.
    appender = &appending;
    // Reading, feeding and finishing all happen inside this callback, while the analysis has its
    // target ready.
    added.Import([&] {
        CaptureInput input(path);
        for (;;) {
            const std::vector<std::uint8_t>& chunk = input.Read();
            // An empty chunk marks the end of the input.
            if (chunk.empty())
                break;
            appending.Feed(chunk.data(), chunk.size());
        }
        appending.Finish();
    });
    std::size_t episodes = 0;
    // The capture's id is asked for after the import, when the appender has settled which stored
    // capture this is.
    if (const auto rows = added.Episodes(appending.Capture().id)) {
        appending.Flush();
        store.ReplaceEvents(appending.Capture().id, *rows);
        episodes = rows->size();
    }
    // One commit covers the lines and the episodes, so the store does not keep one without the
    // other. The message follows it and so tells of work already committed.
    transaction.Commit();
    std::cerr << "clamtool import: " << path << ": " << Told(appending, episodes) << "\n";
}

std::function<int()> DefineImport(CLI::App& command)
{
    // Shared between the options CLI11 fills and the function returned, which outlives this call.
    auto options = std::make_shared<ImportOptions>();
    command.add_option("CAPTURES", options->captures,
                       "the capture files; a folder stands for its *.txt files, a name with * or ? for the files "
                       "it matches")
        ->required();
    command.add_option("--db", options->db, "the station store (a SQLite database), made when it does not exist")
        ->type_name("FILE")
        ->required();
    AddTimeOptions(command, options->time);
    AddBehaviourOptions(command, options->behaviour);
    command.footer(
        "Adds to the store what it does not hold of each capture: a capture it holds adds nothing, one that "
        "has grown adds its new lines, one renamed (test.txt kept as test-YYYYMMDD-HHMMSS.txt) is found by "
        "its bytes and takes the new name; an unfinished last line waits for the next import. Each capture "
        "goes in in one transaction with its events (one row per episode, as 'clamtool events' finds them "
        "in it), so a stopped import leaves the store as it was. --start, --period and --utc-offset give "
        "the records' times (give a capture without times the same ones each time). What was added is told "
        "on standard error.");
    // command is held by reference, so the CLI::App must still exist when this function runs;
    // options is kept alive by its own copy of the pointer.
    return [&command, options]() {
        const AnalysisSettings settings = AnalysisSettingsFrom(command, options->time, options->behaviour);
        try {
            const std::unique_ptr<StationStore> store = OpenStationStore(options->db, true);
            // Each capture commits by itself: if the third of four fails, the first two stay in
            // the store and the fourth is not tried.
            for (const std::string& capture : ExpandCaptures(options->captures))
                Import(*store, capture, settings);
        } catch (const StoreError& error) {
            // Turned into an IoError, the error that a command's function may throw for file
            // trouble, with the store's path and reason kept.
            throw IoError(error.Path(), error.Reason());
        }
        return 0;
    };
}

}  // namespace

int RunImport(int argc, char** argv)
{
    return RunCommand("import", "captures into the station store: only what it does not hold yet", argc, argv,
                      DefineImport);
}
