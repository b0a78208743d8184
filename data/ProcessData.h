// The process-wide line store and value frame, alive from start to exit.
#pragma once

#include "data/LineStore.h"
#include "data/ValueFrame.h"

// Shared by the serial reader thread (which appends) and the UI thread (which takes snapshots).
LineStore& TheLineStore();
// Used by the UI thread alone.
ValueFrame& TheValueFrame();
