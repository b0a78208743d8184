#include "data/DecodeRecord.h"

#include "data/DecimalConversion.h"

namespace {

bool IsValueDelimiter(char c)
{
    return c == ',' || c == ' ';
}

} // namespace

void DecodeRecord(const char* line, ValueFrame& frame)
{
    const char* p = line;
    while (*p == ',')
        ++p;
    while (*p != '\0' && *p != ',')
        ++p;
    if (*p == '\0')
        return;
    ++p;

    for (std::size_t entry = 0; entry < ValueFrame::Size(); ++entry) {
        while (IsValueDelimiter(*p))
            ++p;
        if (*p == '\0')
            return;
        const char* field = p;
        while (*p != '\0' && !IsValueDelimiter(*p))
            ++p;
        frame[entry] = DecimalToFloat(field, p);
    }
}
