/*
 * Runs the watch of a capture and a web server over it in one process. DefineServe declares the
 * options and returns the action to run once they are parsed; the action checks the settings, then
 * builds the view, the watch, the station and the server in that order, as the later ones refer to
 * the earlier. The watch is given the view to report to, and the server's handler answers from
 * that view through the station. The calling thread stays in the watch's Run, and the live streams
 * are closed once it returns.
 */
#include "tool/web/ServeCommand.h"

#include "tool/commands/CommandLine.h"
#include "tool/platform/Console.h"
#include "tool/platform/Files.h"
#include "tool/platform/StopSignal.h"
#include "tool/watch/Watch.h"
#include "tool/watch/WatchCommand.h"
#include "tool/web/StationSite.h"
#include "tool/web/WebServer.h"

#include <filesystem>
#include <malloc.h>
#include <memory>
#include <stdexcept>

namespace {

struct ServeOptions : WatchOptionText {
    std::string listen = "127.0.0.1:8080";
    std::string tokenFile;
};

// The time and behaviour options as given, for the range commands to read the history alike.
std::vector<std::string> AnalysisArguments(const CLI::App& command)
{
    // A scratch parser that parses nothing: it only supplies the names of the time and behaviour
    // options. What was given is looked up in `command`, which must define the same options, since
    // CLI11 throws for a name it does not have.
    CLI::App names;
    TimeOptionText time;
    BehaviourOptionText behaviour;
    AddTimeOptions(names, time);
    AddBehaviourOptions(names, behaviour);
    std::vector<std::string> arguments;
    for (const CLI::Option* option : names.get_options()) {
        // All names of the option joined by commas, so one whose list starts with a short name, as
        // CLI11's own "-h,--help" does, fails the test for "--" and is left out.
        const std::string name = option->get_name(false, true);
        if (name.rfind("--", 0) != 0 || command.count(name) == 0)
            continue;
        // An option given twice yields two arguments. Joining with '=' keeps a value that starts
        // with a dash from being read as another option.
        for (const std::string& value : command.get_option(name)->results())
            arguments.push_back(name + "=" + value);
    }
    return arguments;
}

bool Loopback(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::function<int()> DefineServe(CLI::App& command)
{
    // CLI11 writes into these fields while parsing, after this function has returned, so the
    // options are shared with the returned action, which keeps them alive.
    auto options = std::make_shared<ServeOptions>();
    AddWatchOptions(command, *options);
    command.add_option("--listen", options->listen,
                       "serve the page on HOST:PORT; anything but a loopback address exposes it to the network "
                       "(see the README)")
        ->type_name("HOST:PORT")
        ->default_val("127.0.0.1:8080");
    command.add_option("--token-file", options->tokenFile,
                       "who may acknowledge the group alarm on the page: lines NAME:TOKEN (tokens of 16 to 256 "
                       "visible characters; keep the file readable by its owner only). Without it nobody can")
        ->type_name("FILE");
    command.footer(
        "Watches CAPTURE as 'clamtool watch' does (its events on standard output, its command, broker and "
        "store) and serves the station's page: the group's state, the animals, the water's values and the "
        "events, live (Server-Sent Events); the group alarm stays shown after it clears until someone "
        "acknowledges it with a token. For programs: /api/status, /api/stream, /api/events, /api/series, "
        "/table.csv and /report.svg, with from=TIME&to=TIME or last=6h (and every=1m for the series and the "
        "table), answered by the 'events', 'table' and 'report' commands on the history: the store (--db), or "
        "CAPTURE with the copies the monitor kept of it beside it. Acknowledging: POST /api/acknowledge with "
        "Authorization: Bearer TOKEN and Content-Type: application/json.");

    return [&command, options]() {
        WatchSettings settings = WatchSettingsFrom(command, *options);
        settings.command = "serve";
        if (settings.capture == "-")
            throw CLI::ValidationError("CAPTURE", "wants the capture's file: the page reads its history again");
        std::string host;
        int port = 0;
        if (!ParseHostPort(options->listen, host, port, true))
            throw CLI::ValidationError("--listen", "wants HOST:PORT, not '" + options->listen + "'");
        Console console("clamtool serve: ");
        StationSite::Settings site;
        site.history = {settings.capture, settings.db, AnalysisArguments(command)};
        // Without a token file `tokens` stays empty and the station refuses each acknowledgement.
        // An exposed file is only warned about; the command goes on.
        if (!options->tokenFile.empty()) {
            site.tokens = AccessTokens::Read(options->tokenFile);
            const std::string exposure = AccessTokens::Exposure(options->tokenFile);
            if (!exposure.empty())
                console.Error(exposure);
        }
        // One memory pool per worker thread of the web server would keep hundreds of megabytes
        // for a few hundred clients of the stream; a few pools serve them as well.
        mallopt(M_ARENA_MAX, 4);
        InstallStopHandlers();
        // Whether tokens exist must be asked here, before `site` is moved into the station below.
        StationView view(std::filesystem::path(settings.capture).filename().string(), site.tokens.has_value());
        Watch watch(settings, &view);
        StationSite station(std::move(site), view, watch);
        // Declared last, so destroyed first: its handler holds a reference to `station`, which
        // must outlive it.
        std::unique_ptr<WebServer> server;
        try {
            server = std::make_unique<WebServer>(host, port, WebLimits{},
                                                 [&station](WebExchange& exchange) { station.Serve(exchange); });
        } catch (const std::runtime_error& error) {
            console.Error(error.what());
            return 1;
        }
        const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        console.Error("the station page is at http://" + shownHost + ":" + std::to_string(server->Port()) + "/");
        if (!Loopback(host))
            console.Error("listening beyond this machine: whoever reaches " + options->listen +
                          " reads the station's page and its history");
        // Blocks until the watch ends. Close must follow, since a stream with no news would
        // otherwise go on waiting and sending heartbeats for as long as its client listens.
        const int status = watch.Run();
        station.Close();
        return status;
    };
}

}  // namespace

int RunServe(int argc, char** argv)
{
    return RunCommand("serve", "the station's live page on the web, its alarm acknowledged there", argc, argv, DefineServe);
}
