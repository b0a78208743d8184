// The sequence every analysing command follows: its options (the captures, the output, the range,
// the time and behaviour options), the history opened, the output opened, the whole history fed
// through the reader or the analysis at full speed, the output committed, and what of it gave no
// values told on standard error with the capture's name.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "analysis/History.h"
#include "tool/commands/AnalysisOptions.h"
#include "tool/platform/Files.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

struct CaptureOptionText
{
    std::vector<std::string> captures;
    std::string output = "-";
    std::string from;
    std::string to;
    std::string db; // the station store in place of captures
    TimeOptionText time;
    BehaviourOptionText behaviour;
};

// CAPTURE… ("-": standard input) or --db FILE where the build has the store, -o FILE (outputHelp
// says what goes there; required for a picture), --from/--to, the time and the behaviour options.
void AddCaptureOptions(CLI::App& command, CaptureOptionText& text, const std::string& outputHelp,
                       bool outputRequired = false);
// The time options with the range; a value that does not read throws CLI::ValidationError.
TimeSettings CaptureTimeSettings(const CLI::App& command, const CaptureOptionText& text);

// What the lost-lines note tells, from one reader or from the pieces of a history read apart.
struct LostLines
{
    ReaderCounts counts;
    std::uint64_t untimed = 0; // as RecordClock::Untimed
    LinePosition firstUntimed;
    std::size_t unfinished = 0; // as CaptureReader::Unfinished

    static LostLines Of(const CaptureReader& reader);
};

class CaptureRun
{
public:
    CaptureRun(const CaptureOptionText& options, const TimeSettings& time);

    OutputFile& Output() { return m_output; }
    // The captures' names when the rows say which capture they come from (more than one capture
    // given, a folder, a pattern or the store); null when the command reads one capture.
    const std::vector<std::string>* Files() const { return m_many ? &m_source->Names() : nullptr; }
    // The captures read, in the history's order.
    const std::vector<std::string>& Names() const { return m_source->Names(); }
    // What the history is called in a title: the capture's name, or how many captures.
    std::string Title() const;
    // What a message on standard error names: the capture as given, or how many captures.
    std::string Shown() const { return m_many ? Title() : m_source->Names().front(); }
    // To the end of the history, read on a thread of its own (CaptureAnalysis::Read); the analysis
    // is finished too.
    void Analyse(CaptureAnalysis& analysis);
    void Read(CaptureReader& reader);
    void Feed(HistoryTarget& target);
    // Commits the output and notes on standard error what gave no values; the exit status.
    int Done(const CaptureReader& reader);
    int Done(const LostLines& lost);

private:
    std::unique_ptr<HistorySource> m_source;
    bool m_many = false;
    OutputFile m_output;
};

// What was not turned into values; empty when every line carried values. files: as Files().
std::string LostLinesNote(const CaptureReader& reader, const std::vector<std::string>* files);
std::string LostLinesNote(const LostLines& lost, const std::vector<std::string>* files);
