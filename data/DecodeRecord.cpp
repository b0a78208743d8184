/*
 * Runs the observer form of the decoding with an observer that discards its reports.
 */
#include "data/DecodeRecord.h"

#include <cstring>

namespace {

struct IgnoreFields
{
    void LeadingField(const char*, const char*) {}
    void ValueField(std::size_t, const char*, const char*, bool) {}
};

} // namespace

void DecodeRecord(const char* line, ValueFrame& frame)
{
    IgnoreFields ignore;
    // The template itself adds one for the terminating zero.
    DecodeRecord(line, std::strlen(line), frame, ignore);
}
