// The acquisition: the work behind "Test" and "Quit", and the reader thread that copies the
// instrument's bytes into the capture file "test.txt" and the line store.
#pragma once

#include "link/CommPort.h"

// One acquisition at a time, on the one port of the main dialog. A reader belongs to the
// acquisition it was started for: once that one has ended (by "Quit", by a later "Test" or by
// Abandon) the reader never again reads, writes or closes the port, and never writes a capture.
namespace Acquisition {

// "Test": opens port as COM1, sets the line and the time-outs, opens the capture file, sends the
// start command and starts the reader. Its boxes are owned by mainDialog.
void Test(CWnd& mainDialog, CCommPort& port);

// "Quit": sends the stop command, closes the capture file and the port, each at most once per
// acquisition. A read in progress is let finish first (at most one read time-out on a silent
// line), as the platform serialises a write behind a pending read on a synchronous handle.
void Quit();

// The end of the application, before the port object goes: the running acquisition keeps its
// port and capture file open for the end of the process and sends nothing, but its reader
// never touches either again. Returns once no read through the port is in progress: at once
// while bytes arrive, after at most one read time-out on a silent line.
void Abandon();

}  // namespace Acquisition
