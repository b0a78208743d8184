// StationSite: the addresses of the station's page and what answers each: the page's own files,
// the live status and its stream, the ranges of the history (by this program's own subcommands),
// and the acknowledgement of the latched alarm (by token).
#pragma once

#include "tool/web/AccessTokens.h"
#include "tool/web/HistoryQuery.h"
#include "tool/web/StationView.h"
#include "tool/web/WebServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Watch;

class StationSite {
public:
    struct Settings {
        HistoryPlace history;
        std::optional<AccessTokens> tokens;  // none: nobody can acknowledge
        int streamClients = 256;             // at once on the live stream
        int rangeRuns = 4;                   // range commands running at once
        std::chrono::milliseconds rangeTimeout{30000};
    };

    StationSite(Settings settings, StationView& view, Watch& watch);

    void Serve(WebExchange& exchange);
    // Ends the live stream's answers: the server is stopping.
    void Close() { m_view.Close(); }

private:
    struct Answer {
        int status = 200;
        std::string type;
        std::string body;
    };
    void Stream(WebExchange& exchange);
    void Acknowledge(WebExchange& exchange);
    // A range command's answer; `shape` turns its output into the body.
    Answer Range(const std::vector<std::string>& command, const QueryList& query, bool withEvery,
                 const std::string& defaultEvery, const std::string& type,
                 std::string (*shape)(const std::string& output));
    // The output of a command line, run once for many asking alike at about the same time.
    Answer RunCached(const std::vector<std::string>& arguments, const std::string& type,
                     std::string (*shape)(const std::string& output));

    Settings m_settings;
    StationView& m_view;
    Watch& m_watch;
    std::atomic<int> m_streams{0};
    std::mutex m_runsLock;
    std::condition_variable m_runFreed;  // a run ended
    int m_running = 0;
    struct Kept {
        std::uint64_t version;  // of the history it was made from
        std::chrono::steady_clock::time_point made;
        bool running;  // being made
        Answer answer;
    };
    std::map<std::vector<std::string>, Kept> m_kept;
};

// What a range command printed as the API gives it: `events --json` lines as one JSON array, a
// `table --every` table as {"columns": [...], "rows": [[...], ...]}.
std::string EventLinesAsArray(const std::string& lines);
std::string TableAsJson(const std::string& csv);
