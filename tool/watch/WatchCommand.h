// clamtool watch, run on the arguments after its name; returns the exit status (2 for a bad
// command line, 1 when standard input cannot be read, else 0 once a stop is requested or standard
// input has ended).
#pragma once

int RunWatch(int argc, char** argv);
