#include "tool/commands/CommandLine.h"

#include "tool/platform/Files.h"

#include <BuildVersion.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kFileError = 1;
constexpr int kUsageError = 2;

} // namespace

const char* VersionLine()
{
    return "clamtool " MONITOR_VERSION " (commit " MONITOR_COMMIT ")";
}

int RunCommand(const char* name, const char* description, int argc, char** argv, const CommandDefinition& define)
{
    const std::string program = std::string("clamtool ") + name;
    CLI::App command(description, program);
    command.set_version_flag("--version", VersionLine(), "print the version and the commit built from, and exit");
    const std::function<int()> run = define(command);
    // CLI11 reads the arguments after the first one, which stands for the program.
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    arguments.insert(arguments.end(), argv, argv + argc);
    try {
        command.parse(static_cast<int>(arguments.size()), arguments.data());
        return run();
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return command.exit(error);
        std::cerr << program << ": " << error.what() << "\n"
                  << CLI::Formatter().make_usage(&command, program) << "Try '" << program << " --help' for more.\n";
        return kUsageError;
    } catch (const IoError& error) {
        std::cerr << "clamtool: " << error.what() << "\n";
        return kFileError;
    }
}
