#include "tool/commands/CommandLine.h"

#include "tool/formats/Utf8.h"
#include "tool/platform/Files.h"

#include <BuildVersion.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFileError = 1;
constexpr int kUsageError = 2;
constexpr std::size_t kHelpWidth = 80;

// text broken at spaces so that no line passes kHelpWidth: its first line goes on from `column`,
// the others start after `indent` spaces; the text's own line feeds stay.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t column)
{
    std::string out;
    bool lineStart = true;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        if (text[at] == '\n') {
            out += '\n';
            column = 0;
            lineStart = true;
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string word = text.substr(at, end - at);
        if (!lineStart && column + 1 + Utf8Characters(word) > kHelpWidth) {
            out += '\n';
            column = 0;
            lineStart = true;
        }
        if (lineStart && column < indent) {
            out.append(indent - column, ' ');
            column = indent;
        } else if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += Utf8Characters(word);
        lineStart = false;
        at = end;
    }
    return out;
}

// CLI11's help with every description and the footer wrapped to kHelpWidth; CLI11 itself writes
// each on one line however long it is.
class WrappingFormatter : public CLI::Formatter
{
public:
    std::string make_option(const CLI::Option* option, bool positional) const override
    {
        const std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        const std::size_t column = get_column_width();
        if (description.empty())
            return name + "\n";
        if (Utf8Characters(name) >= column)
            return name + "\n" + Wrap(description, column, 0) + "\n";
        return name + std::string(column - Utf8Characters(name), ' ') + Wrap(description, column, column) + "\n";
    }

    std::string make_description(const CLI::App* app) const override
    {
        return Wrap(CLI::Formatter::make_description(app), 0, 0);
    }

    std::string make_footer(const CLI::App* app) const override
    {
        return Wrap(CLI::Formatter::make_footer(app), 0, 0);
    }
};

} // namespace

const char* VersionLine()
{
    return "clamtool " MONITOR_VERSION " (commit " MONITOR_COMMIT ")";
}

int RunCommand(const char* name, const char* description, int argc, char** argv, const CommandDefinition& define)
{
    const std::string program = std::string("clamtool ") + name;
    CLI::App command(description, program);
    command.formatter(std::make_shared<WrappingFormatter>());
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

bool ParseHostPort(const std::string& text, std::string& host, int& port, bool anyPort)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != '\0' || number < (anyPort ? 0 : 1) || number > 65535)
        return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = static_cast<int>(number);
    return true;
}
