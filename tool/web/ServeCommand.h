// clamtool serve: the station's page on the web, over a watch of its capture. Run on the
// arguments after its name; returns the exit status (2 for a bad command line, 1 when the address
// cannot be listened on or the token file cannot be read, else 0 once a stop is requested).
#pragma once

int RunServe(int argc, char** argv);
