#include "tool/platform/Console.h"

#include "tool/platform/Files.h"

#include <cstdio>

Console::Console(std::string prefix) : m_prefix(std::move(prefix))
{
    MakeBinary(stdout);
}

void Console::Out(const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::Error(const std::string& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const std::string line = m_prefix + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
