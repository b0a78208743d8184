#include "tool/platform/Console.h"

#include "tool/platform/Files.h"

#include <cstdio>

std::string PlatformLineEnds(std::string text)
{
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

Console::Console(std::string prefix) : m_prefix(std::move(prefix))
{
    // Text mode would make every LF a CR LF: a CSV row's CR LF a CR CR LF, a JSON line's LF a CR LF.
    MakeBinary(stdout);
}

void Console::Out(const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void Console::Error(const std::string& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const std::string line = m_prefix + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
