/*
 * Formats each event into a fixed buffer on the stack and hands it to standard error in a single
 * write, so nothing is buffered between calls.
 */
#include "sim/Log.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

void Log(const char* format, ...)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);

    char line[1024];
    int length = std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03lld clamsim: ", local.tm_hour, local.tm_min,
                               local.tm_sec, static_cast<long long>(millis));
    va_list args;
    va_start(args, format);
    const int body = std::vsnprintf(line + length, sizeof line - length - 1, format, args);
    va_end(args);
    // vsnprintf returns the length the whole message needs, not what it stored, and a negative
    // value on failure. With the 22-character prefix and a 2000-byte message, 2022 is cut to 1022,
    // which leaves room for the line end.
    length = std::min<int>(length + std::max(body, 0), sizeof line - 2);
    line[length++] = '\n';
    // One write per line keeps lines whole when the log is shared with other processes.
    const ssize_t ignored = ::write(STDERR_FILENO, line, length);
    (void)ignored;
}

std::string DescribeByte(unsigned char byte)
{
    char text[16];
    if (byte >= 0x20 && byte < 0x7F)
        std::snprintf(text, sizeof text, "'%c' (0x%02X)", byte, byte);
    else
        std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}
