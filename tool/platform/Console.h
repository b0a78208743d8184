// Console: the tool's two streams shared by its threads: events on standard output, one whole line
// at a time, its bytes as given (the line end too) and flushed at once (a reader on a pipe sees each
// as it happens), and messages on standard error with the program's prefix, as text.
#pragma once

#include <mutex>
#include <string>

class Console {
public:
    explicit Console(std::string prefix);

    // line: with its line end.
    void Out(const std::string& line);
    void Error(const std::string& message);

private:
    std::mutex m_lock;
    std::string m_prefix;
};
