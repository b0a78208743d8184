/*
 * Turns a generator, a list of lines or a capture file into one stream of records read through
 * Next. Files are loaded whole and split when the feed is made, so an unreadable file is reported
 * then and not in mid-stream. The source decides how the stream ends: a generator and fixed lines
 * go on without end, while a replay stops after its last line.
 */
#include "sim/RecordFeed.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Refused because a cycling feed needs at least one line for Next to return.
    if (content.empty()) {
        error = path + " is empty";
        return false;
    }
    return true;
}

// The pieces of `text` up to and including each LF, and what follows the last LF.
std::vector<std::string> SplitAfterLineFeeds(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace

RecordFeed RecordFeed::Generated(std::uint64_t seed, GeneratorSettings settings)
{
    RecordFeed feed;
    feed.m_generator.emplace(seed, std::move(settings));
    return feed;
}

RecordFeed RecordFeed::Fixed(std::vector<std::string> lines)
{
    RecordFeed feed;
    for (std::string& line : lines)
        line += "\r\n";
    feed.m_lines = std::move(lines);
    feed.m_cycle = true;
    return feed;
}

std::optional<RecordFeed> RecordFeed::FixedFromFile(const std::string& path, std::string& error)
{
    std::string content;
    if (!ReadWholeFile(path, content, error))
        return std::nullopt;
    std::vector<std::string> lines = SplitAfterLineFeeds(content);
    // Strips LF or CR LF, since Fixed adds its own CR LF; a last line without either is kept as it
    // is.
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return Fixed(std::move(lines));
}

std::optional<RecordFeed> RecordFeed::Replay(const std::string& path, std::string& error)
{
    std::string capture;
    if (!ReadWholeFile(path, capture, error))
        return std::nullopt;
    std::string received;
    received.reserve(capture.size());
    // Looks one byte ahead: in 7 CR CR LF the first CR precedes a CR and stays, the second
    // precedes the LF and goes, which leaves 7 CR LF.
    for (std::size_t i = 0; i < capture.size(); ++i)
        if (!(capture[i] == '\r' && i + 1 < capture.size() && capture[i + 1] == '\n'))
            received += capture[i];
    RecordFeed feed;
    feed.m_lines = SplitAfterLineFeeds(received);
    return feed;
}

std::optional<std::string> RecordFeed::Next()
{
    if (m_generator) {
        std::string record = m_generator->Next();
        record += "\r\n";
        return record;
    }
    if (m_next == m_lines.size()) {
        if (!m_cycle)
            return std::nullopt;
        m_next = 0;
    }
    return m_lines[m_next++];
}
