// The sequence every analysing command follows: its options (the capture, the output, the time
// and behaviour options), the capture opened, the output opened, the whole capture fed through
// the reader or the analysis at full speed, the output committed, and what of the capture gave no
// values told on standard error with the capture's name.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "tool/commands/AnalysisOptions.h"
#include "tool/platform/Files.h"

#include <CLI/CLI.hpp>

#include <string>

struct CaptureOptionText
{
    std::string capture;
    std::string output = "-";
    TimeOptionText time;
    BehaviourOptionText behaviour;
};

// CAPTURE ("-": standard input), -o FILE (outputHelp says what goes there; required for a
// picture), the time and the behaviour options.
void AddCaptureOptions(CLI::App& command, CaptureOptionText& text, const std::string& outputHelp,
                       bool outputRequired = false);

class CaptureRun
{
public:
    explicit CaptureRun(const CaptureOptionText& options);

    OutputFile& Output() { return m_output; }
    // To the end of the capture; the analysis is finished too.
    void Analyse(CaptureAnalysis& analysis);
    void Read(CaptureReader& reader);
    // Commits the output and notes on standard error what gave no values; the exit status.
    int Done(const CaptureReader& reader);

private:
    template <class Consumer>
    void Feed(Consumer& consumer);

    CaptureInput m_input;
    OutputFile m_output;
};

// What was not turned into values; empty when every line carried values.
std::string LostLinesNote(const CaptureReader& reader);
