// The acquisition in the program: "Test" and "Quit" of the main dialog, the end of the program,
// and the reader threads, with their message boxes. The rules they follow are AcquisitionControl's.
#pragma once

#include "link/CommPort.h"

namespace Acquisition {

// "Test": opens port as portName (COM1 unless the command line names another), sets the line and
// the time-outs, keeps a non-empty capture file "test.txt" of an earlier acquisition under its
// kept name, opens "test.txt" afresh, sends the start command and starts the reader. Its boxes are owned by mainDialog; the reader's warning has no owner.
void Test(CWnd& mainDialog, CCommPort& port, const char* portName);

// "Quit": sends the stop command, closes the capture file and the port (see AcquisitionControl).
void Quit();

// The end of the program, before the port object goes (see AcquisitionControl).
void Abandon();

}  // namespace Acquisition
