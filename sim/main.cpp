// clamsim: stands in for the water-quality instrument on a pseudo-terminal.
#include "sim/Options.h"
#include "sim/Simulator.h"

#include <BuildVersion.h>

#include <cstdio>
#include <cstdlib>

// Exits with 2 for bad options and 0 after help or version text; otherwise the simulator's own
// status is passed on. Help is looked at first, so it wins when both are asked for.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, std::getenv("MONITOR_PORTS_DIR"), options, error)) {
        std::fprintf(stderr, "clamsim: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("clamsim " MONITOR_VERSION " (commit " MONITOR_COMMIT ")");
        return 0;
    }
    return Simulator(std::move(options)).Run();
}
