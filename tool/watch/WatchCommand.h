// clamtool watch, run on the arguments after its name; returns the exit status (2 for a bad
// command line, else 0 once a stop is requested).
#pragma once

int RunWatch(int argc, char** argv);
