// WebServer: the HTTP server of the station's page (the civetweb library), listening on one
// address with limits on what a request may be and how long it may take. Every request goes to
// one handler, on one of the server's worker threads; nothing is ever served from a folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct mg_connection;
struct mg_context;

struct WebLimits {
    int connections = 320;            // served at once, one worker each (the live stream's clients too)
    int requestMilliseconds = 10000;  // to receive a request, and for each write of an answer
    int keepAliveMilliseconds = 5000; // an idle connection between requests
    int headerBytes = 16384;          // the request line and its headers
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

// One request and its answer.
class WebExchange {
public:
    explicit WebExchange(mg_connection* connection);

    const std::string& Method() const { return m_method; }
    // The path, decoded but not made canonical: routes are matched on it exactly, so that "/a/../b"
    // or any other spelling is no route at all.
    const std::string& Path() const { return m_path; }
    // The query as sent, without its '?'; "" when there is none.
    const std::string& Query() const { return m_query; }
    std::optional<std::string> Header(const char* name) const;
    int HeaderCount() const;
    // The body when it has at most `limit` bytes (none when it says it is longer, or sends more).
    std::optional<std::string> Body(std::size_t limit);

    void Send(int status, const std::string& contentType, const std::string& body, const WebHeaders& headers = {});
    // Starts an answer without a length, written piece by piece until the connection closes.
    void Begin(const std::string& contentType, const WebHeaders& headers);
    // False once the client has gone.
    bool Write(const std::string& text);

private:
    mg_connection* m_connection;
    std::string m_method;
    std::string m_path;
    std::string m_query;
};

class WebServer {
public:
    using Handler = std::function<void(WebExchange&)>;

    // Throws std::runtime_error with the library's reason when the address cannot be listened on.
    WebServer(const std::string& host, int port, const WebLimits& limits, Handler handler);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The port listened on (the system's choice when 0 was asked for).
    int Port() const;

private:
    static int Serve(mg_connection* connection, void* server);

    Handler m_handler;
    mg_context* m_context = nullptr;
};

// "a=1&b=x%20y": each name with its decoded value, in order; nothing when it does not decode.
std::optional<std::vector<std::pair<std::string, std::string>>> QueryParameters(const std::string& query);
