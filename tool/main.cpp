// clamtool: the operator's companion to the monitor, one subcommand per task.
#include "tool/commands/CommandLine.h"
#include "tool/commands/Commands.h"
#include "tool/watch/WatchCommand.h"
#ifdef CLAMTOOL_SERVE
#include "tool/web/ServeCommand.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row of the command table. run gets only what follows the subcommand's name, so its argv[0]
// is the first option, not a program name, and its result becomes the exit status.
struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

// Both the dispatch in main and the list in Usage walk this table, so a new row is enough to make
// a command callable and shown. Rows under an #ifdef exist only in builds that define it.
const Subcommand kSubcommands[] = {
    {"table", "the capture as a CSV table: time, line, every channel's value", RunTable},
    {"summary", "per channel and per animal figures, completeness, gaps, lost lines", RunSummary},
    {"events", "closures, health changes, data gaps and group alarms, in time order", RunEvents},
    {"report", "one picture (SVG) of the water quality and each animal's opening", RunReport},
    {"watch", "follow a capture as it is written and report its events live", RunWatch},
#ifdef CLAMTOOL_SERVE
    {"serve", "the station's live page on the web, its alarm acknowledged there", RunServe},
#endif
#ifdef CLAMTOOL_STORE
    {"import", "captures into the station store (SQLite): only what it does not hold", RunImport},
#endif
};

void Usage(std::FILE* to)
{
    std::fputs("usage: clamtool COMMAND [OPTIONS]   (clamtool COMMAND --help for its options)\n"
               "       clamtool --version\n\ncommands:\n",
               to);
    // Names are padded to eight columns; a longer one would push its summary out of line.
    for (const Subcommand& command : kSubcommands)
        std::fprintf(to, "  %-8s %s\n", command.name, command.summary);
#ifndef CLAMTOOL_SERVE
    std::fputs("\nThe station's page (serve) is not part of this build: it needs the Linux build\n"
               "with Debian's civetweb.\n",
               to);
#endif
#ifndef CLAMTOOL_STORE
    std::fputs("\nThe station store (import, watch --db) is not part of this build: it needs the\n"
               "Linux build with SQLite.\n",
               to);
#endif
    std::fputs("\nexit status: 0 done, 1 a file that cannot be read or written,\n"
               "             2 a bad command line\n",
               to);
}

}  // namespace

// Help and version are answered before the table is searched. Help that was asked for goes to
// stdout with status 0, while usage after a mistake goes to stderr with status 2, keeping it out
// of piped output.
int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts(VersionLine());
        return 0;
    }
    // For "clamtool table a.txt", argc is 3 and run receives 1 and a pointer to "a.txt".
    for (const Subcommand& command : kSubcommands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 2, argv + 2);
    std::fprintf(stderr, "clamtool: unknown command \"%s\"\n", argv[1]);
    Usage(stderr);
    return 2;
}
