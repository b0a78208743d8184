/*
 * Turns command-line arguments into an ordered list of captures and plays them to a target as one
 * history. ExpandCaptures resolves folders and patterns to paths. The CaptureFiles constructor
 * then probes both ends of each file, when there are several, to drop those outside the range and
 * sort the rest by time. Feed finally reads the chosen files in full, one after another, in that
 * order.
 */
#include "tool/platform/CaptureFiles.h"

#include "analysis/CaptureReader.h"
#include "tool/platform/CaptureFile.h"
#include "tool/platform/Files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

bool IsPattern(const std::string& part)
{
    return part.find_first_of("*?") != std::string::npos;
}

bool EndsInTxt(const std::string& name)
{
    // Without this check the subtraction below would wrap for short names and substr would throw.
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    // tolower is undefined for negative values, so each byte passes as unsigned char.
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".txt";
}

// The regular files of `folder` whose names pass, in name order.
template <class Wanted>
std::vector<std::string> FilesOf(const fs::path& folder, const std::string& shown, Wanted wanted)
{
    // `shown` is the argument as the user typed it, used only in errors.
    std::vector<std::string> files;
    std::error_code error;
    // A bare pattern such as "*.txt" has an empty parent, which means the current folder. The
    // results are still joined to the empty path, so they come out as "a.txt" without a leading
    // "./".
    fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        throw IoError(shown, error.message());
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error)
            throw IoError(shown, error.message());
        const std::string name = entry->path().filename().string();
        // An entry whose kind cannot be determined is skipped and does not fail the whole folder.
        std::error_code kindError;
        if (entry->is_regular_file(kindError) && wanted(name))
            files.push_back((folder / name).string());
    }
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// The times of a capture's first and last records that carry their own time.
struct CaptureSpan
{
    std::optional<double> first;
    std::optional<double> last;
};

// Notes the first timed record and overwrites the last with each later one, so both stay empty
// when no Values record carries a time.
class SpanSink : public RecordSink
{
public:
    void OnRecord(const CaptureRecord& record) override
    {
        if (record.kind != LineKind::Values || !record.time)
            return;
        if (!first)
            first = record.time->Instant();
        last = record.time->Instant();
    }

    std::optional<double> first;
    std::optional<double> last;
};

// The probe reads this much at each end of a capture.
constexpr std::size_t kProbeBytes = 64 * 1024;

// Parses one probe of at most kProbeBytes from offset and returns the first or last record time
// found there, or nothing when the probe holds none.
std::optional<double> TimeAt(const CaptureFile& file, const std::string& path, std::uint64_t offset, bool first,
                             const TimeSettings& time)
{
    std::vector<char> bytes(kProbeBytes);
    std::size_t got = 0;
    std::string error;
    // ReadAt may deliver less than asked, so reading goes on until the buffer is full or the file
    // ends.
    while (got < bytes.size()) {
        const long long read = file.ReadAt(offset + got, bytes.data() + got, bytes.size() - got, error);
        if (read < 0)
            throw IoError(path, error);
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    std::size_t from = 0;
    if (offset > 0) {
        // Begin after the line the probe starts inside.
        const auto lf = std::find(bytes.begin(), bytes.end(), '\n');
        // With "34;5\n12" the line feed is at index 4 and parsing starts at 5. A probe without any
        // line feed is skipped whole, since it holds only part of a line.
        from = lf == bytes.end() ? bytes.size() : static_cast<std::size_t>(lf - bytes.begin()) + 1;
    }
    SpanSink sink;
    CaptureReader reader(time, sink);
    reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, bytes.size() - from);
    return first ? sink.first : sink.last;
}

// Opened as the watch opens a capture: shared, so the monitor may keep it under a new name meanwhile.
CaptureSpan SpanOf(const std::string& path, const TimeSettings& time)
{
    CaptureFile file;
    std::string error;
    std::uint64_t size = 0;
    if (!file.Open(path, error) || !file.Size(size, error))
        throw IoError(path, error);
    CaptureSpan span;
    span.first = TimeAt(file, path, 0, true, time);
    // A file of 100000 bytes is probed from 34464. One of 65536 bytes or fewer is read from 0 both
    // times, so no line is skipped in it.
    span.last = TimeAt(file, path, size > kProbeBytes ? size - kProbeBytes : 0, false, time);
    return span;
}

} // namespace

// A mismatch after a star lets that star swallow one more character and tries again. For
// "a1b2.txt" and "*2.txt", mark moves from 0 to 3, where "2.txt" fits. Only the latest star needs
// remembering, as an earlier one could gain nothing by taking more. Letter case counts here,
// unlike in EndsInTxt.
bool MatchesPattern(const std::string& name, const std::string& pattern)
{
    // Iterative, with the last star to fall back to: linear enough for file names.
    std::size_t n = 0, p = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match nothing at all, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Results follow the order of the arguments, sorted only within a folder or pattern. A file named
// twice is listed twice.
std::vector<std::string> ExpandCaptures(const std::vector<std::string>& arguments)
{
    std::vector<std::string> captures;
    for (const std::string& argument : arguments) {
        std::error_code error;
        const fs::path path(argument);
        const fs::file_status status = fs::status(path, error);
        // An existing file is taken before patterns are considered, so a name that really contains
        // '*' or '?' still works where the system allows it.
        if (argument == "-" || fs::is_regular_file(status)) {
            captures.push_back(argument);
        } else if (fs::is_directory(status)) {
            const std::vector<std::string> files = FilesOf(path, argument, EndsInTxt);
            if (files.empty())
                throw IoError(argument, "No capture (*.txt file) in this folder");
            captures.insert(captures.end(), files.begin(), files.end());
        } else if (IsPattern(path.filename().string()) && !IsPattern(path.parent_path().string())) {
            const std::string pattern = path.filename().string();
            const std::vector<std::string> files =
                FilesOf(path.parent_path(), argument, [&](const std::string& name) { return MatchesPattern(name, pattern); });
            if (files.empty())
                throw IoError(argument, "No file matches");
            captures.insert(captures.end(), files.begin(), files.end());
        } else {
            // Opening it tells why it cannot be read.
            captures.push_back(argument);
        }
    }
    return captures;
}

CaptureFiles::CaptureFiles(std::vector<std::string> paths, const TimeSettings& time)
{
    // A lone capture is neither probed nor tested against the range. This is what lets "-"
    // through, as standard input cannot be read at its ends and then again from the start.
    if (paths.size() == 1) {
        m_paths = std::move(paths);
        return;
    }
    // The probes use a copy with start and range cleared, so neither setting shapes the spans; the
    // caller's range is applied below through Meets.
    TimeSettings own = time;
    own.start.reset();
    own.range = {};
    struct Entry
    {
        std::string path;
        CaptureSpan span;
    };
    std::vector<Entry> entries;
    bool allTimed = true;
    for (std::string& path : paths) {
        const CaptureSpan span = SpanOf(path, own);
        // One capture without a first time makes the whole list keep its given order, because the
        // sort below dereferences every entry's first time.
        allTimed &= span.first.has_value();
        // A capture whose last records carry no time (its end unknown) is read.
        if (span.first && span.last && !time.range.Meets(*span.first, *span.last))
            continue;
        // The path is moved out only here, after SpanOf has used it.
        entries.push_back({std::move(path), span});
    }
    // Stable, so captures that start at the same instant stay in the order given.
    if (allTimed)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return *a.span.first < *b.span.first; });
    for (Entry& entry : entries)
        m_paths.push_back(std::move(entry.path));
}

// Each capture is opened only when its turn comes, and the index passed to BeginCapture is its
// position in Names(). An empty chunk marks the end of one capture, and the next begins.
void CaptureFiles::Feed(HistoryTarget& target)
{
    for (std::size_t index = 0; index < m_paths.size(); ++index) {
        CaptureInput input(m_paths[index]);
        target.BeginCapture(static_cast<std::uint32_t>(index), 1);
        for (;;) {
            const std::vector<std::uint8_t>& chunk = input.Read();
            if (chunk.empty())
                break;
            target.Feed(chunk.data(), chunk.size());
        }
    }
}
