// Decoding of one instrument line into the value frame.
#pragma once

#include "data/DecimalConversion.h"
#include "data/ValueFrame.h"

#include <cstddef>
#include <cstring>

// line: zero-terminated. Commas at the start are skipped, the leading field up to the next comma is
// ignored, and the rest is split at runs of ',' and ' ' into value fields; field k is converted into
// frame entry k. Entries beyond the fields the line carries keep their values; a line without a
// comma after its leading field changes nothing. Fields beyond the frame's capacity, which no line
// of the store can carry, are not stored.
void DecodeRecord(const char* line, ValueFrame& frame);

// The same decoding, telling `observer` what it found: observer.LeadingField(begin, end) once for a
// line that carries value fields, then observer.ValueField(entry, begin, end, isNumber) for each
// field it stores, isNumber false for a field that converted to 0.0 only because it held no number.
// This is what DecodeRecord runs, so anything that looks at the fields sees what the charts showed.
// length: the line's bytes before its terminating zero, zero bytes inside counted (decoding still
// ends at the first); it tells how far ahead the line may be read.
template <class Observer>
void DecodeRecord(const char* line, std::size_t length, ValueFrame& frame, Observer& observer)
{
    const char* const readable = line + length + 1;
    const char* p = line;
    while (*p == ',')
        ++p;
    const char* leading = p;
    p = std::strchr(leading, ',');
    if (p == nullptr)
        return;
    observer.LeadingField(leading, p);
    ++p;

    for (std::size_t entry = 0; entry < ValueFrame::Size(); ++entry) {
        LineByte kind;
        while ((kind = KindOf(*p)) == LineByte::Delimiter)
            ++p;
        if (kind == LineByte::End)
            return;
        const char* field = p;
        bool isNumber;
        p = ReadValueField(field, readable, frame[entry], isNumber);
        observer.ValueField(entry, field, p, isNumber);
    }
}
