/*
 * Routes each request of the station's page to its answer. Serve makes the checks common to all
 * addresses, then sends a built-in file, the view's status, a live stream, an acknowledgement or a
 * range of the history. A range becomes a command line that RunCached runs as a process of this
 * program, its output shaped into the body and kept for others who ask the same. Serve may run on
 * several threads at once: the stream count is atomic, the kept runs and the running count are
 * guarded by m_runsLock, and an acknowledgement is posted to the watch.
 */
#include "tool/web/StationSite.h"

#include "tool/commands/AnalysisOptions.h"
#include "tool/formats/Json.h"
#include "tool/platform/SelfRun.h"
#include "tool/watch/Watch.h"
#include "tool/web/PageAssets.h"

#include <algorithm>
#include <cctype>
#include <future>
#include <memory>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLongestBody = 1024;
// 256 MiB; a run that prints more ends as TooLarge and is answered with an error, not with a
// cut-off body.
constexpr std::size_t kLongestOutput = 256u * 1024 * 1024;
constexpr int kMostHeaders = 48;
// The least time between two statuses on one stream; events are not held back by it.
constexpr milliseconds kStatusEvery{250};
constexpr milliseconds kHeartbeat{15000};
constexpr milliseconds kAcknowledgeWait{5000};
// Not a hard limit: on reaching it RunCached drops the finished answers, while those still running
// stay.
constexpr std::size_t kKeptRuns = 32;
constexpr milliseconds kFreshFor{1000};

const char* const kJson = "application/json";
const char* const kPagePolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

const WebHeaders& CommonHeaders()
{
    static const WebHeaders headers{{"X-Content-Type-Options", "nosniff"},
                                    {"Referrer-Policy", "no-referrer"},
                                    {"X-Frame-Options", "DENY"},
                                    {"Cache-Control", "no-store"}};
    return headers;
}

// The common headers go on each answer sent through here, errors included; `more` is added after
// them and replaces none.
void Send(WebExchange& exchange, int status, const std::string& type, const std::string& body, WebHeaders more = {})
{
    WebHeaders headers = CommonHeaders();
    headers.insert(headers.end(), more.begin(), more.end());
    exchange.Send(status, type, body, headers);
}

std::string ErrorJson(const std::string& message)
{
    return JsonObject().String("error", message).Text();
}

void SendError(WebExchange& exchange, int status, const std::string& message, WebHeaders more = {})
{
    Send(exchange, status, kJson, ErrorJson(message), std::move(more));
}

std::string Lower(std::string text)
{
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A token belongs in the Authorization header; one in an address ends up in logs and histories.
bool CarriesToken(const QueryList& query)
{
    return std::any_of(query.begin(), query.end(), [](const auto& parameter) {
        const std::string name = Lower(parameter.first);
        return name.find("token") != std::string::npos || name == "key" || name == "auth" || name == "authorization";
    });
}

// One CSV field of a table row at `at` (quoted per RFC 4180 or not); at moves past its comma.
std::string CsvField(const std::string& line, std::size_t& at, bool& quoted)
{
    // For the line `"a ""b""",3` and at = 0 this returns `a "b"` with quoted true and leaves at =
    // 10, the index of the 3. `quoted` lets the caller tell an empty string "" from a field with
    // nothing in it.
    std::string field;
    quoted = at < line.size() && line[at] == '"';
    if (!quoted) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        field = line.substr(at, comma - at);
        // On the last field this is line.size() + 1, which is how the caller's loop knows that no
        // field follows.
        at = comma + 1;
        return field;
    }
    for (++at; at < line.size(); ++at) {
        // A doubled quote stands for one quote inside the field; a single one closes it.
        if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            ++at;
        } else if (line[at] == '"') {
            ++at;
            break;
        } else {
            field += line[at];
        }
    }
    // Whatever stands between the closing quote and the next comma is skipped.
    at = std::min(line.find(',', at), line.size()) + 1;
    return field;
}

// A number as JSON writes it: what reads as a finite number, in JSON's characters only.
bool IsNumber(const std::string& text)
{
    // The character test shuts out what a number parser may accept but JSON has no form for, such
    // as "inf", "nan" or hexadecimal.
    return ParseNumber(text) && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

// The shape for addresses that pass the command's output on unchanged.
std::string Identity(const std::string& output)
{
    return output;
}

}  // namespace

// Each line is taken to be a JSON value already and is copied unparsed. Blank lines are skipped
// and a missing last newline is accepted: "{}\n\n{}" becomes "[{},{}]".
std::string EventLinesAsArray(const std::string& lines)
{
    std::string array = "[";
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        if (end > at) {
            // Longer than the opening bracket means an element is already in, so a comma is due.
            if (array.size() > 1)
                array += ',';
            array.append(lines, at, end - at);
        }
        at = end + 1;
    }
    return array + "]";
}

// The first line that is not blank gives the columns, each later one a row. No check is made that
// a row has as many values as there are columns.
std::string TableAsJson(const std::string& csv)
{
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < csv.size();) {
        std::size_t end = csv.find('\n', at);
        if (end == std::string::npos)
            end = csv.size();
        std::string line = csv.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> values;
        // The bound includes line.size() so that a trailing comma yields a last empty field: "a,"
        // gives "a" and null, while for "a" the position jumps to 2 and the loop ends.
        for (std::size_t field = 0; field <= line.size();) {
            bool quoted = false;
            const std::string value = CsvField(line, field, quoted);
            // An empty unquoted field is a missing value and becomes null. A quoted field stays a
            // string even when it looks like a number: 5 gives 5, but "5" in quotes gives "5".
            values.push_back(value.empty() && !quoted ? "null" : !quoted && IsNumber(value) ? value : JsonQuote(value));
        }
        if (columns.empty())
            columns = std::move(values);
        else
            rows.push_back(JsonArray(values));
    }
    return JsonObject().Raw("columns", JsonArray(columns)).Raw("rows", JsonArray(rows)).Text();
}

StationSite::StationSite(Settings settings, StationView& view, Watch& watch)
    : m_settings(std::move(settings)), m_view(view), m_watch(watch)
{
}

// The checks run from general to particular, and the first that fails answers. An address that
// sends its own answer returns from its branch; the others fill `answer`, sent at the end.
void StationSite::Serve(WebExchange& exchange)
{
    const std::string& method = exchange.Method();
    const std::string& path = exchange.Path();
    if (exchange.HeaderCount() > kMostHeaders)
        return SendError(exchange, 431, "too many header fields");
    // Decoded before the path is looked at, so a malformed query, or one that carries a token, is
    // refused at every address.
    const std::optional<QueryList> query = QueryParameters(exchange.Query());
    if (!query)
        return SendError(exchange, 400, "the query does not decode");
    if (CarriesToken(*query))
        return SendError(exchange, 400, "a token goes in the Authorization header, never in the address");
    if (path == "/api/acknowledge") {
        if (method != "POST")
            return SendError(exchange, 405, "acknowledge with POST", {{"Allow", "POST"}});
        return Acknowledge(exchange);
    }
    if (method != "GET" && method != "HEAD")
        return SendError(exchange, 405, "this address is only read", {{"Allow", "GET, HEAD"}});
    if (const PageAsset* asset = FindPageAsset(path)) {
        // Only "/" may come with a query; it is ignored here.
        if (!query->empty() && path != "/")
            return SendError(exchange, 400, "the page's files take no query");
        WebHeaders headers;
        if (path == "/")
            headers.emplace_back("Content-Security-Policy", kPagePolicy);
        return Send(exchange, 200, std::string(asset->type), std::string(asset->bytes), std::move(headers));
    }
    Answer answer;
    if (path == "/api/status") {
        if (!query->empty())
            return SendError(exchange, 400, "the status takes no query");
        answer = {200, kJson, m_view.StatusJson()};
    } else if (path == "/api/stream") {
        return Stream(exchange);
    } else if (path == "/api/events") {
        // "events", "table" and "report" are the subcommands to run. The flag says whether `every`
        // applies, and the text after it is the interval used by default: the series gets "1m",
        // the CSV table none.
        answer = Range({"events", "--json"}, *query, false, "", kJson, &EventLinesAsArray);
    } else if (path == "/api/series") {
        answer = Range({"table"}, *query, true, "1m", kJson, &TableAsJson);
    } else if (path == "/table.csv") {
        answer = Range({"table"}, *query, true, "", "text/csv; charset=utf-8", &Identity);
    } else if (path == "/report.svg") {
        answer = Range({"report", "-o", "-"}, *query, false, "", "image/svg+xml", &Identity);
    } else {
        return SendError(exchange, 404, "no such address");
    }
    Send(exchange, answer.status, answer.type, answer.body);
}

// Holds the calling thread for as long as the client listens. `after` is the last event sent and
// `statusSeen` the version of the last status sent; both go back into the view's Next, so the view
// keeps nothing per client.
void StationSite::Stream(WebExchange& exchange)
{
    // Takes the increment back on every way out, the refusal below included, so it must exist
    // before the count is raised.
    struct Count {
        std::atomic<int>& streams;
        ~Count() { --streams; }
    } counted{m_streams};
    // Adding and testing in one atomic step keeps two clients from both taking the last place:
    // with a limit of 256 the 257th gets 257 and is refused.
    if (++m_streams > m_settings.streamClients)
        return SendError(exchange, 503, "too many clients on the live stream; try again later");
    // A client that comes back asks for what came after the last event it had.
    std::uint64_t after = m_view.LastEventId();
    if (const std::optional<std::string> last = exchange.Header("Last-Event-ID")) {
        char* end = nullptr;
        const unsigned long long id = std::strtoull(last->c_str(), &end, 10);
        // Only a whole number no newer than the newest event counts. With 40 as the newest, "37"
        // replays 38 to 40; "90", which this view has not given out, or "37x" starts after 40.
        if (end != last->c_str() && *end == '\0' && id <= after)
            after = id;
    }
    WebHeaders headers = CommonHeaders();
    // Asks a proxy that knows this header not to buffer, which would hold the live messages back.
    headers.emplace_back("X-Accel-Buffering", "no");
    // From here on the status line is settled, so a failure can only end the stream; the limit had
    // to be checked before.
    exchange.Begin("text/event-stream", headers);
    std::uint64_t statusSeen = 0;
    // Due at once, so that a new client need not wait out the 250 ms for its first status.
    Clock::time_point statusDue = Clock::now();
    Clock::time_point lastWrite = Clock::now();
    if (!exchange.Write("retry: 2000\n\n"))
        return;
    for (;;) {
        // Returns on news, on closing, or 15 seconds after the last write at the latest.
        const StationView::Update update = m_view.Next(statusSeen, statusDue, after, lastWrite + kHeartbeat);
        if (update.closed)
            return;
        std::string text;
        // Tells the client of a gap before the events that follow it, as those in between are no
        // longer kept.
        if (update.missed)
            text += "event: missed\ndata: {}\n\n";
        for (const StationView::Numbered& event : update.events) {
            text += "id: " + std::to_string(event.id) + "\nevent: event\ndata: " + event.json + "\n\n";
            // Moves past what was just written, so the next round neither repeats an event nor
            // skips one.
            after = event.id;
        }
        if (update.status) {
            text += "event: status\ndata: " + *update.status + "\n\n";
            statusSeen = update.statusVersion;
            // Counted from now, not from the last due time, so a delay is not made up for by a
            // burst of statuses.
            statusDue = Clock::now() + kStatusEvery;
        }
        // A line that starts with a colon is a comment in Server-Sent Events: clients ignore it,
        // but writing it shows whether the connection still stands.
        if (text.empty())
            text = ": still here\n\n";
        if (!exchange.Write(text))
            return;
        lastWrite = Clock::now();
    }
}

// Refuses in a fixed order: the request's origin, then its token, then its type and body. The
// body's length is checked but its content is not used; the name recorded is the one the token
// belongs to.
void StationSite::Acknowledge(WebExchange& exchange)
{
    if (!exchange.Query().empty())
        return SendError(exchange, 400, "acknowledging takes no query; the token goes in the Authorization header");
    // A page elsewhere cannot send this: its browser asks first for leave to send the header and
    // the type, and this server never gives it; nor may it come from another origin.
    const std::optional<std::string> origin = exchange.Header("Origin");
    const std::optional<std::string> host = exchange.Header("Host");
    if (origin && (!host || (*origin != "http://" + *host && *origin != "https://" + *host)))
        return SendError(exchange, 403, "acknowledging is only done from the station's own page");
    // Browsers send this header, and "none" marks a request the user started directly. Where it is
    // missing the checks around it decide.
    const std::optional<std::string> site = exchange.Header("Sec-Fetch-Site");
    if (site && *site != "same-origin" && *site != "none")
        return SendError(exchange, 403, "acknowledging is only done from the station's own page");
    if (!m_settings.tokens)
        return SendError(exchange, 403, "acknowledging is not set up on this station (serve --token-file)");
    const std::optional<std::string> authorization = exchange.Header("Authorization");
    const std::string bearer = "Bearer ";
    if (!authorization || authorization->compare(0, bearer.size(), bearer) != 0)
        return SendError(exchange, 401, "acknowledging needs a token (Authorization: Bearer TOKEN)",
                         {{"WWW-Authenticate", "Bearer"}});
    const std::optional<std::string> who = m_settings.tokens->Who(authorization->substr(bearer.size()));
    if (!who)
        return SendError(exchange, 401, "the token is not one of this station's", {{"WWW-Authenticate", "Bearer"}});
    const std::optional<std::string> type = exchange.Header("Content-Type");
    // Parameters are cut off first, so "application/json; charset=utf-8" is accepted.
    if (!type || Lower(type->substr(0, type->find(';'))) != kJson)
        return SendError(exchange, 415, "acknowledging wants Content-Type: application/json");
    if (!exchange.Body(kLongestBody))
        return SendError(exchange, 413, "the body is longer than " + std::to_string(kLongestBody) + " bytes");

    // Shared with the posted task, which may run after this function has given up waiting and
    // returned; a promise on this stack would be gone by then.
    auto done = std::make_shared<std::promise<std::optional<LatchedAlarm>>>();
    std::future<std::optional<LatchedAlarm>> result = done->get_future();
    Watch& watch = m_watch;
    const std::string name = *who;
    watch.Post([done, &watch, name] { done->set_value(watch.Acknowledge(name)); });
    // A 503 here does not take the request back: the task stays posted and can still acknowledge
    // the alarm later.
    if (result.wait_for(kAcknowledgeWait) != std::future_status::ready)
        return SendError(exchange, 503, "the station did not answer in time; try again");
    const std::optional<LatchedAlarm> acknowledged = result.get();
    if (!acknowledged)
        return SendError(exchange, 409, "there is no alarm waiting to be acknowledged");
    Send(exchange, 200, kJson,
         JsonObject()
             .Raw("acknowledged", JsonObject().String("by", acknowledged->by).String("at", acknowledged->at).Text())
             .Text());
}

StationSite::Answer StationSite::Range(const std::vector<std::string>& command, const QueryList& query,
                                       bool withEvery, const std::string& defaultEvery, const std::string& type,
                                       std::string (*shape)(const std::string& output))
{
    const RangeCommand made =
        RangeCommandFor(command, query, withEvery, defaultEvery, m_view.LastRecordTime(), m_settings.history);
    // No arguments means the query was refused, and `error` says why; nothing is run.
    if (made.arguments.empty())
        return {400, kJson, ErrorJson(made.error)};
    return RunCached(made.arguments, type, shape);
}

// An answer kept for these arguments is returned if it still holds, a run of them under way is
// waited for, and otherwise a new run starts when a place is free. Failures are kept like
// successes, so a failing range is not run again for each client.
StationSite::Answer StationSite::RunCached(const std::vector<std::string>& arguments, const std::string& type,
                                           std::string (*shape)(const std::string& output))
{
    // Read before the run, so records that arrive while it works make the answer count as older
    // than they are.
    const std::uint64_t version = m_view.Records();
    // One deadline covers both waits below, and the run then has a timeout of its own: with the
    // default of 30 seconds a request can take about 60.
    const Clock::time_point deadline = Clock::now() + m_settings.rangeTimeout;
    const Answer busy{503, kJson, ErrorJson("the station is busy; try again")};
    std::unique_lock<std::mutex> hold(m_runsLock);
    // The same question asked meanwhile waits for the run under way; an answer stands for the
    // history it was made from, and for a moment after, however fast records come.
    for (auto kept = m_kept.find(arguments); kept != m_kept.end(); kept = m_kept.find(arguments)) {
        if (!kept->second.running) {
            // With a record each second and a run of 3 seconds the version is already behind when
            // the run ends; the answer is still served for 1 second after it was made.
            if (kept->second.version == version || Clock::now() - kept->second.made < kFreshFor)
                return kept->second.answer;
            break;
        }
        // The lock is let go while waiting and the map may change, so the loop looks the entry up
        // again after each wake.
        if (m_runFreed.wait_until(hold, deadline) == std::cv_status::timeout)
            return busy;
    }
    // Places are shared by all range addresses. The running count is read under the lock, and each
    // finished run wakes those waiting.
    if (!m_runFreed.wait_until(hold, deadline, [this] { return m_running < m_settings.rangeRuns; }))
        return busy;
    ++m_running;
    // Entries still running are spared because others may be waiting for them.
    if (m_kept.size() >= kKeptRuns)
        for (auto kept = m_kept.begin(); kept != m_kept.end();)
            kept = kept->second.running ? std::next(kept) : m_kept.erase(kept);
    // Marked as running before the lock is released, so that the same question finds this entry
    // and waits.
    m_kept[arguments] = {version, Clock::now(), true, {}};
    // The run can take seconds; holding the lock through it would stop every other range, kept
    // answers included.
    hold.unlock();

    const SelfRunOutcome outcome = RunSelf(arguments, m_settings.rangeTimeout, kLongestOutput);
    Answer answer;
    if (outcome.end == SelfRunOutcome::End::Exited && outcome.code == 0) {
        answer = {200, type, shape(outcome.output)};
    } else {
        // Only the first line of the errors is passed on, without the program's name: "clamtool:
        // no such file" becomes "no such file".
        std::string reason = outcome.errors.substr(0, outcome.errors.find('\n'));
        const std::string prefix = "clamtool: ";
        if (reason.compare(0, prefix.size(), prefix) == 0)
            reason.erase(0, prefix.size());
        // Exit status 2 is a bad command line, here the client's own range, hence 400; a timeout
        // gives 504 and any other failure 500.
        const bool usage = outcome.end == SelfRunOutcome::End::Exited && outcome.code == 2;
        if (outcome.end == SelfRunOutcome::End::TimedOut)
            reason = "the range took too long; ask for a shorter one";
        else if (outcome.end == SelfRunOutcome::End::TooLarge)
            reason = "the answer would be too large; ask for a shorter range or a longer interval";
        else if (reason.empty())
            reason = "the history could not be read";
        answer = {usage ? 400 : outcome.end == SelfRunOutcome::End::TimedOut ? 504 : 500, kJson, ErrorJson(reason)};
    }
    hold.lock();
    --m_running;
    // Stores the version from before the run, but the time of its end, from which the 1 second of
    // freshness counts.
    m_kept[arguments] = {version, Clock::now(), false, answer};
    // All are woken, since some wait for this answer and others for the freed place.
    m_runFreed.notify_all();
    return answer;
}
