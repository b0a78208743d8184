// Console: the tool's two streams shared by its threads: events on standard output, one whole line
// at a time, its bytes as given (the line end too) and flushed at once (a reader on a pipe sees each
// as it happens), and messages on standard error with the program's prefix, as text; and the line
// ends of text for people.
#pragma once

#include <mutex>
#include <string>

// Text for people in this platform's line ends: each LF a CR LF on Windows, as its text files have.
std::string PlatformLineEnds(std::string text);

class Console {
public:
    // Standard output then passes the rows' line ends as they are.
    explicit Console(std::string prefix);

    // line: with its line end.
    void Out(const std::string& line);
    void Error(const std::string& message);

private:
    std::mutex m_lock;
    std::string m_prefix;
};
