// clamtool table: the capture as a CSV table with times, line numbers and every channel's value.
#include "tool/commands/BehaviourTable.h"
#include "tool/commands/CaptureRun.h"
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/commands/GrossRange.h"
#include "tool/commands/IntervalTable.h"
#include "tool/commands/PieceReading.h"
#include "tool/formats/ChannelColumns.h"
#include "tool/formats/CsvText.h"
#include "tool/formats/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// QARTOD flags.
constexpr char kPass = '1';
// The flags are characters because Write puts them into the row as they stand.
constexpr char kSuspect = '3';
constexpr char kFail = '4';
// Kept apart from a failed value: the line did not carry the field at all.
constexpr char kMissing = '9';

// With --qc the rows wait until no still run holds them, at most this many: a run that long (over
// four hours at a record a second, far beyond the flat time) is flagged from there on.
constexpr std::size_t kMostWaitingRows = 1 << 14;

// Record times one after another: within a minute only the seconds change, so the text of the
// last time is kept and its seconds are written over.
class TimeTextCache
{
public:
    // Writes the time at `out` without a terminating zero and returns the end; the caller provides
    // kTimestampTextMax bytes of room.
    char* Write(char* out, const Timestamp& time)
    {
        const std::int64_t minute = MinuteOf(time.civilSeconds);
        // Everything but the seconds has to match the last time, fraction and zone included, since
        // only the two digits of the seconds are replaced. Records whose fraction changes from one
        // to the next are therefore formatted in full each time.
        if (!m_known || minute != MinuteOf(m_last.civilSeconds) || time.micros != m_last.micros ||
            time.fractionDigits != m_last.fractionDigits || time.zone != m_last.zone ||
            time.offsetMinutes != m_last.offsetMinutes) {
            m_length = static_cast<std::size_t>(FormatTimestamp(time, m_text.data()) - m_text.data());
            m_known = true;
        } else {
            // The minute is rounded down, so this is 0 to 59 before the epoch too: 125 gives
            // minute 2 and second 5, written "05"; -1 gives minute -1 and second 59.
            const auto second = static_cast<int>(time.civilSeconds - minute * 60);
            m_text[kSecondsAt] = static_cast<char>('0' + second / 10);
            m_text[kSecondsAt + 1] = static_cast<char>('0' + second % 10);
        }
        // Kept on both ways, so that it matches the text held in m_text.
        m_last = time;
        return std::copy(m_text.data(), m_text.data() + m_length, out);
    }

private:
    // "YYYY-MM-DDTHH:MM:SS...": the seconds' two digits.
    static constexpr std::size_t kSecondsAt = 17;

    // Division rounds toward zero, which would put -1 and 1 in the same minute. Taking 59 off
    // first rounds down: -1 gives -1, -60 gives -1 and -61 gives -2.
    static std::int64_t MinuteOf(std::int64_t seconds) { return (seconds >= 0 ? seconds : seconds - 59) / 60; }

    // False until the first time is written; before that m_last and m_text hold nothing to compare
    // with.
    bool m_known = false;
    Timestamp m_last;
    std::array<char, kTimestampTextMax> m_text{};
    std::size_t m_length = 0;
};

// Line numbers one after another: the text of the last one is kept and counted up in place.
class LineNumberText
{
public:
    // Needs kMaxDigits bytes of room at out.
    char* Write(char* out, std::uint64_t line)
    {
        std::size_t digit = 0;
        // Adds one to the text as on paper: 9s at the end become 0 and the digit before them goes
        // up. For 199 to 200 two 9s turn to 0 and the 1 becomes 2. For 99 to 100 no digit is left
        // to raise, `digit` reaches 0 and the number is written anew, one digit longer. A length
        // of 0 means nothing has been written yet.
        if (m_length != 0 && line == m_line + 1) {
            digit = m_length;
            while (digit > 0 && m_text[digit - 1] == '9')
                m_text[--digit] = '0';
            if (digit > 0)
                ++m_text[digit - 1];
        }
        // Not the next line, or one digit more (9 to 10): written anew.
        if (digit == 0)
            m_length = static_cast<std::size_t>(WriteUnsigned(m_text.data(), line) - m_text.data());
        m_line = line;
        // Copies the full 20 bytes whatever the number's length, as a copy of fixed size is quick.
        // The bytes past the number are leftovers, which what follows in the row overwrites; this
        // is why the room asked for is kMaxDigits and not the number's length.
        std::memcpy(out, m_text.data(), kMaxDigits);
        return out + m_length;
    }

    // The largest 64-bit number, 18446744073709551615, has 20 digits.
    static constexpr std::size_t kMaxDigits = 20;

private:
    std::array<char, kMaxDigits> m_text{};
    std::size_t m_length = 0;
    std::uint64_t m_line = 0;
};

// Rows of the table: "time,line" then each channel's value (and its flag with --qc), then each
// animal's behaviour with --behaviour, CR LF.
// A flat or stuck-open sensor is recognised only once it has kept still for its time, yet it is
// suspect from the first record of its still run: with --qc a row waits while some clam's still
// run that is not flat (yet) holds it, and is written once none does.
// Output: an OutputFile, or a TextBuffer for a piece of the history read apart.
template <class Output>
class TableWriter : public RecordSink, public AnalysisListener
{
public:
    // files: the captures' names for a "file" column, or null for none; behaviour: the animals'
    // columns, or null without them.
    TableWriter(Output& output, bool qc, bool allLines, const GrossRanges& ranges,
                const std::vector<std::string>* files, BehaviourColumns* behaviour)
        : m_output(output), m_qc(qc), m_allLines(allLines), m_ranges(ranges), m_behaviour(behaviour)
    {
        if (files)
            for (const std::string& name : *files)
                m_files.push_back(CsvField(name));
    }

    // Names the columns in the order in which Write fills them; the conditions for the file, flag
    // and behaviour columns have to stay the same in both. Call it once, before the first record.
    void Header()
    {
        std::string header = m_files.empty() ? "time,line" : "time,file,line";
        for (int channel = 0; channel < kChannelCount; ++channel) {
            header += "," + ChannelColumn(channel);
            if (m_qc)
                header += "," + std::string(kChannels[channel].title) + " QC";
        }
        if (m_behaviour)
            header += BehaviourColumns::Header();
        m_output.Write(header + "\r\n");
    }

    // The way without an analysis, and the one the two-argument form takes without --qc: there are
    // no flags to wait for, so the row is written at once.
    void OnRecord(const CaptureRecord& record) override
    {
        if (Wanted(record))
            Write(record, nullptr);
    }

    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override
    {
        // Takes the animals' state now, since with --qc the row may be written much later, when
        // `behaviour` has moved on. The test is the one that decides on a row, so each Take has
        // one WriteNext and the two stay in step.
        if (m_behaviour && Wanted(record))
            m_behaviour->Take(record, behaviour);
        if (!m_qc) {
            OnRecord(record);
            return;
        }
        // The flags are those known at this record; OnEvent may still lower a pass to suspect
        // while the row waits.
        if (Wanted(record)) {
            WaitingRow& row = m_waiting.emplace_back();
            row.record = record;
            // The row may wait past this call, so it keeps no pointer to the record's text, which
            // Write does not need.
            row.record.text = nullptr;
            for (int channel = 0; channel < kChannelCount; ++channel)
                row.flags[channel] = Flag(record, channel, behaviour);
        }
        std::optional<LinePosition> held;
        for (int clam = 1; clam <= kClamCount; ++clam) {
            // A flat sensor's rows since its still run began are suspect already.
            const ClamBehaviour& animal = behaviour.Clam(clam);
            if (!animal.Flat() && animal.StillSince().line != 0 && (!held || animal.StillSince() < *held))
                held = animal.StillSince();
        }
        // With no run holding them every row goes out, the one just added included.
        WriteWaiting(held);
    }

    // A condition raised now that stood since an earlier record makes the animal's waiting rows
    // from then on suspect.
    void OnEvent(const BehaviourEvent& event) override
    {
        // Only the beginning changes flags: from then on Flag sees the animal as unhealthy and
        // marks new rows itself.
        if (event.phase != EventPhase::Begin || !IsHealthChange(event.kind))
            return;
        const int channel = kFirstClamChannel + event.clam - 1;
        for (auto row = m_waiting.rbegin(); row != m_waiting.rend() && !(row->record.Position() < event.start.Position()); ++row)
            if (row->flags[channel] == kPass)
                row->flags[channel] = kSuspect;
    }

    // The capture ended: every waiting row is written.
    void Finish() { WriteWaiting(std::nullopt); }

private:
    // The most a row can take without the file name and the animals' columns, which Write adds.
    // Write does not check the room as it goes, so a new column has to be counted here. Each
    // channel needs its value's text and up to three more: a comma, a second comma and the flag.
    static constexpr std::size_t kRowMax = kTimestampTextMax + 24 + kChannelCount * (kFloatTextMax + 4) + 2;

    struct WaitingRow
    {
        CaptureRecord record;
        // One per channel, in the channels' order, as Write expects them.
        std::array<char, kChannelCount> flags;
    };

    // Used both for the rows and for the behaviour columns, which have to agree on which records
    // count.
    bool Wanted(const CaptureRecord& record) const { return record.kind == LineKind::Values || m_allLines; }

    // The waiting rows before line `held` (all without it), in order.
    void WriteWaiting(std::optional<LinePosition> held)
    {
        // The size test bounds the memory: with 16385 rows waiting the oldest is written although
        // a run holds it, and OnEvent can no longer reach it.
        while (!m_waiting.empty() &&
               (!held || m_waiting.front().record.Position() < *held || m_waiting.size() > kMostWaitingRows)) {
            Write(m_waiting.front().record, m_waiting.front().flags.data());
            m_waiting.pop_front();
        }
    }

    // flags: each channel's, or null without --qc.
    void Write(const CaptureRecord& record, const char* flags)
    {
        // Asks once for the longest possible row, writes through the bare pointer, and tells the
        // output the true length at the end. No other Reserve may come in between, as it could
        // move the buffer.
        char* const begin = m_output.Reserve(kRowMax + (m_files.empty() ? 0 : m_files[record.capture].size() + 1) +
                                             BehaviourColumns::kTextMax);
        char* out = begin;
        // A record without a time leaves the field empty but keeps its comma, so the columns do
        // not shift.
        if (record.time)
            out = m_times.Write(out, *record.time);
        *out++ = ',';
        if (!m_files.empty()) {
            // Already quoted as a CSV field in the constructor, once per file and not once per
            // row.
            const std::string& file = m_files[record.capture];
            out = std::copy(file.begin(), file.end(), out);
            *out++ = ',';
        }
        out = m_lines.Write(out, record.line);
        for (int channel = 0; channel < kChannelCount; ++channel) {
            *out++ = ',';
            // Any other state leaves the value empty; with --qc its flag tells why.
            if (record.state[channel] == FieldState::Number)
                out = m_floats.Write(out, record.value[channel]);
            if (flags) {
                *out++ = ',';
                *out++ = flags[channel];
            }
        }
        if (m_behaviour)
            out = m_behaviour->WriteNext(out);
        *out++ = '\r';
        *out++ = '\n';
        m_output.Advance(out - begin);
    }

    // The first test that applies decides, from the worst down, so a value outside both spans is a
    // fail. With --range pH=6:9 a pH of 9.5 within the fail span gives 3. Missing comes first
    // because such a field has no value to judge, and the health check last because it doubts the
    // sensor, not the number.
    char Flag(const CaptureRecord& record, int channel, const Behaviour& behaviour) const
    {
        if (record.state[channel] == FieldState::Missing)
            return kMissing;
        if (!record.Usable(channel))
            return kFail;
        const float value = record.value[channel];
        if (!m_ranges[channel].fail.Holds(value))
            return kFail;
        if (!m_ranges[channel].suspect.Holds(value))
            return kSuspect;
        // Turns the channel back into the animal's number from 1. This is its health at this
        // record; rows before the condition was recognised are left to OnEvent.
        if (channel >= kFirstClamChannel && !behaviour.Clam(channel - kFirstClamChannel + 1).Healthy())
            return kSuspect;
        return kPass;
    }

    Output& m_output;
    bool m_qc;
    bool m_allLines;
    GrossRanges m_ranges;
    std::vector<std::string> m_files; // as CSV fields
    // Borrowed, and null without --behaviour.
    BehaviourColumns* m_behaviour;
    std::deque<WaitingRow> m_waiting;
    // These three keep the text of the row before, so a writer serves one thread and each worker
    // needs one of its own.
    FloatTextCache m_floats;
    TimeTextCache m_times;
    LineNumberText m_lines;
};

struct TableOptions : CaptureOptionText
{
    bool qc = false;
    bool allLines = false;
    bool behaviourColumns = false;
    std::string every;
    std::vector<std::string> stats;
    std::vector<std::string> ranges;
    std::vector<std::string> failRanges;
    unsigned threads = 0; // 0: the machine's cores, up to kDefaultThreads
};

// Bounds the default alone; --threads may ask for more.
constexpr unsigned kDefaultThreads = 8;

std::function<int()> DefineTable(CLI::App& app)
{
    // Held by the returned function too, since CLI11 fills the fields after DefineTable has
    // returned.
    auto options = std::make_shared<TableOptions>();
    CLI::App* command = &app;
    AddCaptureOptions(*command, *options, "write the table to FILE (default: standard output)");
    CLI::Option* qc = command->add_flag(
        "--qc", options->qc, "add a quality flag after each value: 1 pass, 3 suspect, 4 fail, 9 missing (see below)");
    command->add_option("--range", options->ranges,
                        "with --qc: a value of CHANNEL outside MIN to MAX is suspect (3), instead of one outside "
                        "the chart's scale; CHANNEL is the chart's title in any case, e.g. pH=6:9, "
                        "\"dissolved oxygen=4:\"; an empty MIN or MAX keeps that bound (repeatable)")
        ->option_text("CHANNEL=MIN:MAX")
        ->allow_extra_args(false)
        ->needs(qc);
    command->add_option("--fail-range", options->failRanges,
                        "with --qc: a value of CHANNEL outside MIN to MAX fails (4), as one that no sensor can "
                        "give, e.g. Temperature=-5:40; written as --range (repeatable)")
        ->option_text("CHANNEL=MIN:MAX")
        ->allow_extra_args(false)
        ->needs(qc);
    // The check refuses 0 on the command line, so a 0 in `threads` can only mean that the option
    // was not given.
    command
        ->add_option("--threads", options->threads,
                     "convert on N threads, the capture cut into pieces at line ends and the rows written in "
                     "order (default: the machine's cores, at most " + std::to_string(kDefaultThreads) +
                         "); 1 reads on one; --qc, --behaviour, --every, --from and --to read on one")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    CLI::Option* allLines = command->add_flag(
        "--all-lines", options->allLines,
        "also write lines without value fields and lines dropped as overlong, every value empty (flag 9)");
    CLI::Option* behaviour = command->add_flag(
        "--behaviour", options->behaviourColumns,
        "add each animal's opening and state after the values: \"clam N opening [%]\", \"clam N state\" (see below)");
    CLI::Option* every =
        command
            ->add_option("--every", options->every,
                         "one row per INTERVAL of the records' time instead of one per record: its "
                         "records, each channel's figures, each animal's share open and closed; "
                         "INTERVAL divides a day: 1m, 5m, 15m, 30m, 1h, 6h, 1d ... (see below)")
            ->type_name("INTERVAL")
            ->excludes(qc)
            ->excludes(allLines)
            ->excludes(behaviour);
    command
        ->add_option("--stats", options->stats,
                     "with --every: the figures of each channel, in this order of the columns, from "
                     "mean, min, max and count (default: mean,min,max)")
        ->type_name("FIGURES")
        ->delimiter(',')
        ->needs(every);
    command->footer(
        "The table is RFC 4180 CSV in UTF-8 with CR LF line ends: a header row \"time\", \"line\", then one "
        "column per channel named by its chart's title and unit, e.g. \"Temperature [\xC2\xB0" "C/\xC2\xB0"
        "F]\"; clam gapes are in the sensor's counts. A value is the shortest text that reads back to the "
        "same single-precision number; a field that holds no number, or that the line does not carry, is "
        "empty. \"time\" is ISO 8601 (with the record's offset or Z when it carries one) or empty when "
        "not known; \"line\" is the line's number in the capture, and \"file\" before it the capture's name when "
        "several captures (or a folder, or a pattern) are read. Lines without value fields and lines "
        "dropped as overlong are counted on standard error.\n\n"
        "With --qc a column \"TITLE QC\" follows each value with its QARTOD flag, from the gross-range test "
        "and, for the clam sensors, the health check as the flat-line test: 9 missing: the line does not "
        "carry the field; 4 fail: no number, not finite, or outside the channel's fail span; 3 suspect: "
        "outside its suspect span, or a clam sensor the health check doubts (flat sensor, stuck open, out "
        "of range, no data), a flat or stuck-open one from the first record of its still run on; 1 pass. "
        "The spans by default, " + DefaultRangesText() + ".\n\n"
        "With --behaviour each row ends with every animal's \"clam N opening [%]\", rounded to 0.01 % and "
        "empty while its references are learnt or when the record gives no gape in range, and \"clam N "
        "state\": open, closed, unhealthy (flat sensor, stuck open, out of range), no data, or empty while "
        "it is not judged yet; as events finds them.\n\n"
        "With --every a row per interval of the records' own time: \"time\", the interval's start in the "
        "records' zone (intervals begin at midnight of the records' wall clock and follow each other from "
        "there); \"records\", its records with values; per channel \"TITLE [UNIT] mean\", \"... min\", "
        "\"... max\" and \"... count\" (of its numbers) as --stats chooses, the mean computed in double "
        "precision and written as the shortest text of the single-precision number nearest to it, empty "
        "without numbers; per animal \"clam N open [%]\" and \"clam N closed [%]\", the share of the "
        "interval's records in that state, rounded to 0.01 %. An interval without records gives no row. "
        "Records without a time are left out and counted on standard error.\n\n"
        "The behaviour options matter only with --qc, --behaviour and --every.");

    return [command, options]() {
        AnalysisSettings settings;
        settings.time = CaptureTimeSettings(*command, *options);
        GrossRanges ranges = DefaultGrossRanges();
        // Laid over the default spans, in the order given; the flag says whether the suspect or
        // the fail span is set.
        for (const std::string& range : options->ranges)
            ApplyRange("--range", range, false, ranges);
        for (const std::string& range : options->failRanges)
            ApplyRange("--fail-range", range, true, ranges);
        if (options->qc || options->behaviourColumns || !options->every.empty())
            settings.behaviour = BehaviourSettingsFrom(*command, options->behaviour);
        // The interval table does its own reading, so this leaves before a CaptureRun is made
        // here.
        if (!options->every.empty())
            return WriteIntervalTable(*options, settings, IntervalFrom(options->every), FiguresFrom(options->stats));
        CaptureRun run(*options, settings.time);
        BehaviourColumns behaviour;
        TableWriter<OutputFile> table(run.Output(), options->qc, options->allLines, ranges, run.Files(),
                                      options->behaviourColumns ? &behaviour : nullptr);
        table.Header();
        // Flags and behaviour depend on the lines before, so these tables are read in one go on
        // this thread. Finish has to follow Analyse: rows held by a still run at the capture's end
        // would otherwise be missing from the table.
        if (options->qc || options->behaviourColumns) {
            CaptureAnalysis analysis(settings, table);
            run.Analyse(analysis);
            table.Finish();
            return run.Done(analysis.Reader());
        }
        // hardware_concurrency may return 0 when the number is not known, which becomes 1; a
        // machine with 32 cores gets 8. A number given by the user is taken as it is.
        const unsigned threads =
            options->threads != 0 ? options->threads : std::clamp(std::thread::hardware_concurrency(), 1u, kDefaultThreads);
        if (threads > 1 && !settings.time.range.from && !settings.time.range.to) {
            // The header is already in the output, so the workers' writers add rows alone. The
            // maker holds references to locals of this function, which works because `pieces` is
            // one of them and is gone before they are.
            PieceReading pieces(settings.time, threads, run.Output(), [&](TextBuffer& text) {
                auto writer =
                    std::make_shared<TableWriter<TextBuffer>>(text, false, options->allLines, ranges, run.Files(), nullptr);
                // std::function needs something it can copy, hence the shared pointer; it also
                // keeps the writer alive for as long as the worker has the function.
                return [writer](const CaptureRecord& record) { writer->OnRecord(record); };
            });
            run.Feed(pieces);
            // Finish waits until every piece is written and rethrows what failed in a worker, so
            // Done is reached only with a complete table.
            return run.Done(pieces.Finish());
        }
        // Without flags the behaviour is not needed: the reader alone, which is faster.
        CaptureReader reader(settings.time, static_cast<RecordSink&>(table));
        run.Read(reader);
        return run.Done(reader);
    };
}

} // namespace

int RunTable(int argc, char** argv)
{
    return RunCommand("table", "the capture as a CSV table: time, line, every channel's value", argc, argv, DefineTable);
}
