// Decoding of one instrument line into the value frame.
#pragma once

#include "data/ValueFrame.h"

// line: zero-terminated. Commas at the start are skipped, the leading field up to the next comma is
// ignored, and the rest is split at runs of ',' and ' ' into value fields; field k is converted into
// frame entry k. Entries beyond the fields the line carries keep their values; a line without a
// comma after its leading field changes nothing. Fields beyond the frame's capacity, which no line
// of the store can carry, are not stored.
void DecodeRecord(const char* line, ValueFrame& frame);
