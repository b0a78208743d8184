// Console: the tool's two streams shared by its threads: events on standard output, one whole line
// at a time and flushed at once (a reader on a pipe sees each as it happens), and messages on
// standard error with the program's prefix.
#pragma once

#include <mutex>
#include <string>

class Console {
public:
    // Standard output then passes the rows' line ends as they are.
    explicit Console(std::string prefix);

    void Out(const std::string& line);
    void Error(const std::string& message);

private:
    std::mutex m_lock;
    std::string m_prefix;
};
