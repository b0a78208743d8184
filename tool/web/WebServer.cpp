/*
 * Puts a civetweb server behind one handler function. The constructor starts the library and the
 * listening context, then registers Serve, which wraps the connection in a WebExchange for the
 * length of one handler call. Through it the handler reads the request and answers either with one
 * Send, or with Begin and then Write as often as needed. Worker threads can call the same
 * m_handler at the same time, so state it shares needs its own locking.
 */
#include "tool/web/WebServer.h"

#include <civetweb.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

// The Date header, written here: the library writes it with gmtime(), whose one buffer two workers
// answering at once would share.
std::string HttpDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    // HTTP wants English day and month names, which %a and %b give in the C locale.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::optional<std::string> Decoded(const std::string& text)
{
    // The extra byte is for the terminator the library writes; decoding never lengthens a text.
    // The final 1 asks for form decoding, where '+' is a space: "x+y%20z" becomes "x y z".
    std::string out(text.size() + 1, '\0');
    const int length = mg_url_decode(text.data(), static_cast<int>(text.size()), out.data(),
                                     static_cast<int>(out.size()), 1);
    if (length < 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

WebExchange::WebExchange(mg_connection* connection) : m_connection(connection)
{
    const mg_request_info* info = mg_get_request_info(connection);
    m_method = info->request_method ? info->request_method : "";
    m_path = info->request_uri ? info->request_uri : "";
    m_query = info->query_string ? info->query_string : "";
}

std::optional<std::string> WebExchange::Header(const char* name) const
{
    const char* value = mg_get_header(m_connection, name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

int WebExchange::HeaderCount() const
{
    return mg_get_request_info(m_connection)->num_headers;
}

std::optional<std::string> WebExchange::Body(std::size_t limit)
{
    // The length is negative when the request states none; this check then passes and the loop
    // below has to count. Reading uses the body up, so call this once per request.
    const long long length = mg_get_request_info(m_connection)->content_length;
    if (length > static_cast<long long>(limit))
        return std::nullopt;
    std::string body;
    char buffer[1024];
    for (;;) {
        const int got = mg_read(m_connection, buffer, sizeof buffer);
        if (got <= 0)
            break;
        body.append(buffer, static_cast<std::size_t>(got));
        // At most one buffer beyond the limit is held before giving up; exactly `limit` bytes
        // still pass.
        if (body.size() > limit)
            return std::nullopt;
    }
    return body;
}

void WebExchange::Send(int status, const std::string& contentType, const std::string& body, const WebHeaders& headers)
{
    mg_response_header_start(m_connection, status);
    mg_response_header_add(m_connection, "Content-Type", contentType.c_str(), -1);
    mg_response_header_add(m_connection, "Content-Length", std::to_string(body.size()).c_str(), -1);
    mg_response_header_add(m_connection, "Date", HttpDate().c_str(), -1);
    for (const auto& [name, value] : headers)
        mg_response_header_add(m_connection, name.c_str(), value.c_str(), -1);
    mg_response_header_send(m_connection);
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (m_method != "HEAD")
        mg_write(m_connection, body.data(), body.size());
}

void WebExchange::Begin(const std::string& contentType, const WebHeaders& headers)
{
    // With no Content-Length, the close of the connection is what ends the body for the client.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    Write(head);
}

bool WebExchange::Write(const std::string& text)
{
    return mg_write(m_connection, text.data(), text.size()) == static_cast<int>(text.size());
}

WebServer::WebServer(const std::string& host, int port, const WebLimits& limits, Handler handler)
    : m_handler(std::move(handler))
{
    mg_init_library(0);
    // An IPv6 address needs brackets to part it from the port: "::1" and 8080 give "[::1]:8080".
    const std::string listening = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    const std::string threads = std::to_string(limits.connections);
    const std::string requestTimeout = std::to_string(limits.requestMilliseconds);
    const std::string keepAlive = std::to_string(limits.keepAliveMilliseconds);
    const std::string headerBytes = std::to_string(limits.headerBytes);
    // These point into the strings above, which must stay alive until mg_start2 has read them; the
    // null ends the list.
    const char* options[] = {"listening_ports", listening.c_str(),
                             "num_threads", threads.c_str(),
                             "request_timeout_ms", requestTimeout.c_str(),
                             "keep_alive_timeout_ms", keepAlive.c_str(),
                             "enable_keep_alive", "yes",
                             "max_request_size", headerBytes.c_str(),
                             "connection_queue", "64",
                             "listen_backlog", "64",
                             "tcp_nodelay", "1",
                             nullptr};
    mg_callbacks callbacks{};
    // The library's own complaints (a client that went away) are not the operator's business.
    callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
    char reason[256] = "";
    mg_error_data error{};
    error.text = reason;
    error.text_buffer_size = sizeof reason;
    mg_init_data init{};
    init.callbacks = &callbacks;
    init.user_data = this;
    init.configuration_options = options;
    m_context = mg_start2(&init, &error);
    // No destructor runs when a constructor throws, so the library is released here.
    if (!m_context) {
        mg_exit_library();
        throw std::runtime_error(std::string("cannot listen on ") + listening + (reason[0] ? std::string(" (") + reason + ")" : ""));
    }
    mg_set_request_handler(m_context, "/", &WebServer::Serve, this);
}

WebServer::~WebServer()
{
    // Waits for the workers, so a handler still streaming has to return first; m_handler outlives
    // this call.
    mg_stop(m_context);
    mg_exit_library();
}

int WebServer::Port() const
{
    mg_server_port ports[4];
    const int count = mg_get_server_ports(m_context, 4, ports);
    return count > 0 ? ports[0].port : 0;
}

int WebServer::Serve(mg_connection* connection, void* server)
{
    WebExchange exchange(connection);
    static_cast<WebServer*>(server)->m_handler(exchange);
    // Non-zero marks the request as answered; 0 would let the library go on to answer it itself.
    return 1;
}

std::optional<std::vector<std::pair<std::string, std::string>>> QueryParameters(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        // Splitting comes before decoding, so an encoded "%26" stays inside its value.
        const std::string item = query.substr(at, end - at);
        at = end + 1;
        if (item.empty())
            continue;
        const std::size_t equals = item.find('=');
        const std::optional<std::string> name = Decoded(item.substr(0, equals));
        // Only the first '=' divides: "x=1=2" gives "x" and "1=2", and "x" alone gives "x" and "".
        const std::optional<std::string> value = Decoded(equals == std::string::npos ? "" : item.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        parameters.emplace_back(*name, *value);
    }
    return parameters;
}
