// The operator's request to end a long-running command (Ctrl-C, SIGTERM, a console closing), and
// the signals a writer to closed pipes would otherwise die of.
#pragma once

void InstallStopHandlers();
bool StopRequested();
