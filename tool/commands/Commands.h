// The batch subcommands. Each runs on the arguments after its name and returns the exit status:
// 0 done, 1 a file that cannot be read or written, 2 a bad command line.
#pragma once

int RunTable(int argc, char** argv);
int RunSummary(int argc, char** argv);
int RunEvents(int argc, char** argv);
int RunReport(int argc, char** argv);
// The station store (SQLite): the Linux build only.
int RunImport(int argc, char** argv);
