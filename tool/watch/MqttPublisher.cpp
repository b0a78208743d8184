/*
 * Takes events and the newest status from the caller's thread and sends them from a worker, which
 * alone drives the mosquitto client. Each turn of Work connects if there is no client, publishes
 * what fits the window once connected, and runs mosquitto_loop, whose callbacks bring the broker's
 * answers on that same thread. The first m_sent entries of m_events are in flight, and an event
 * leaves the queue only when acknowledged, so a new connection sets m_sent to 0 and sends the rest
 * again.
 */
#include "tool/watch/MqttPublisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kWindow = 20;  // events in flight at once
constexpr auto kDeliveryGrace = std::chrono::seconds(2);

std::string Reason(int code)
{
    return code == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(code);
}

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

}  // namespace

// The client id is made from the topic, and a broker keeps one connection per id, so two
// publishers on one broker need different topics.
MqttPublisher::MqttPublisher(Settings settings, std::function<void(const std::string&)> report)
    : m_settings(std::move(settings)),
      m_eventTopic(m_settings.topic + "/events"),
      m_statusTopic(m_settings.topic + "/status"),
      m_clientId("clamtool/" + m_settings.topic),
      m_report(std::move(report))
{
    // Static, so the library is initialised once, before the first worker starts, however many
    // publishers are made.
    static Library library;
    m_worker = std::thread([this] { Work(); });
}

MqttPublisher::~MqttPublisher()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void MqttPublisher::Event(const std::string& json)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_events.size() >= kMaxWaiting) {
        if (m_dropped++ == 0)
            m_report("mqtt: " + std::to_string(kMaxWaiting) + " events wait for the broker; newer ones are dropped");
        return;
    }
    // The worker is not woken: once connected it finds the event on its next turn, as
    // mosquitto_loop waits about 50 ms at most for traffic.
    m_events.push_back({json, 0});
}

void MqttPublisher::Status(const std::string& json)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_status = json;
    m_statusDirty = true;
}

void MqttPublisher::Work()
{
    auto retry = std::chrono::milliseconds(500);
    std::chrono::steady_clock::time_point giveUp{};
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            if (m_stopping) {
                // The grace period is fixed on the first turn that sees m_stopping; a zero
                // time_point means it has not been set yet.
                if (giveUp == std::chrono::steady_clock::time_point{})
                    giveUp = std::chrono::steady_clock::now() + kDeliveryGrace;
                // Stops when everything is acknowledged, when there is no connection to deliver
                // on, or when the grace period is over.
                const bool done = (m_events.empty() && !m_statusDirty && m_statusMid == 0) || !m_connected ||
                                  std::chrono::steady_clock::now() > giveUp;
                if (done) {
                    if (!m_events.empty())
                        m_report("mqtt: " + std::to_string(m_events.size()) + " events were not delivered to " +
                                 m_settings.host + ":" + std::to_string(m_settings.port));
                    break;
                }
            }
        }
        if (!m_client) {
            if (Connect()) {
                retry = std::chrono::milliseconds(500);
            } else {
                // Failed attempts are followed by waits of 0.5, 1, 2, 4 and then 8 s; the
                // destructor cuts a wait short.
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait_for(hold, retry, [this] { return m_stopping; });
                retry = std::min(retry * 2, std::chrono::milliseconds(8000));
                continue;
            }
        }
        if (m_connected)
            SendWaiting();
        // Connected and Acknowledged run on this thread, from calls like this one, so m_connected
        // needs no lock.
        const int rc = mosquitto_loop(m_client, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            Disconnect("lost the connection (" + Reason(rc) + "); reconnecting");
    }
    if (m_client) {
        // The goodbye gets one more loop to go out; without it the broker would publish the last
        // will.
        mosquitto_disconnect(m_client);
        mosquitto_loop(m_client, 50, 1);
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
}

// A fresh client for each connection: what is unacknowledged is sent again by this class, in order,
// and by nothing else.
bool MqttPublisher::Connect()
{
    m_client = mosquitto_new(m_clientId.c_str(), false, this);
    if (!m_client) {
        m_report("mqtt: cannot create a client (" + std::string(std::strerror(errno)) + ")");
        return false;
    }
    mosquitto_connect_callback_set(m_client, [](mosquitto*, void* self, int code) {
        static_cast<MqttPublisher*>(self)->Connected(code);
    });
    mosquitto_publish_callback_set(m_client, [](mosquitto*, void* self, int mid) {
        static_cast<MqttPublisher*>(self)->Acknowledged(mid);
    });
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    // The will travels in the CONNECT packet, so it has to be set before connecting.
    const int will = mosquitto_will_set(m_client, m_statusTopic.c_str(), static_cast<int>(m_settings.will.size()),
                                        m_settings.will.data(), 1, true);
    if (will != MOSQ_ERR_SUCCESS) {
        Disconnect("cannot leave the broker a last will (" + Reason(will) + "); retrying");
        return false;
    }
    // Only starts the connection: m_connected stays false until the broker's answer reaches
    // Connected.
    const int rc = mosquitto_connect_async(m_client, m_settings.host.c_str(), m_settings.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        Disconnect("cannot connect (" + Reason(rc) + "); retrying");
        return false;
    }
    return true;
}

void MqttPublisher::Connected(int code)
{
    if (code != 0) {
        if (!m_failing)
            m_report("mqtt: " + m_settings.host + ":" + std::to_string(m_settings.port) + " refused the connection (" +
                     mosquitto_connack_string(code) + ")");
        // A Disconnect that follows the refusal finds this set and does not report a second time.
        m_failing = true;
        return;
    }
    m_connected = true;
    m_failing = false;
    m_report("mqtt: connected to " + m_settings.host + ":" + std::to_string(m_settings.port));
    std::lock_guard<std::mutex> hold(m_lock);
    // Message ids belong to the connection that sent them. With m_sent at 0 the queue is sent
    // again from its front, so an event whose acknowledgement was lost can arrive twice.
    m_sent = 0;
    for (Message& message : m_events)
        message.mid = 0;
    // The newest status again: the broker may have been restarted without it.
    m_statusDirty = m_statusDirty || !m_status.empty();
    m_statusMid = 0;
}

// Destroys the client, which makes the next turn of Work build a new one. Repeated failures stay
// silent until Connected clears m_failing.
void MqttPublisher::Disconnect(const std::string& why)
{
    if (!m_failing)
        m_report("mqtt: " + m_settings.host + ":" + std::to_string(m_settings.port) + ": " + why);
    m_failing = true;
    m_connected = false;
    mosquitto_destroy(m_client);
    m_client = nullptr;
}

// The client's own locks are taken inside its calls and around its callbacks, which take m_lock:
// so no call into the client is made while m_lock is held.
void MqttPublisher::SendWaiting()
{
    for (;;) {
        std::string payload;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // With 25 events queued, the first 20 go out and the 21st waits until Acknowledged
            // lowers m_sent.
            if (m_sent >= m_events.size() || m_sent >= static_cast<std::size_t>(kWindow))
                break;
            payload = m_events[m_sent].payload;
        }
        int mid = 0;
        if (mosquitto_publish(m_client, &mid, m_eventTopic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                              false) != MOSQ_ERR_SUCCESS)
            return;
        // Only this thread sends and takes acknowledgements, so the event is still the one sent.
        std::lock_guard<std::mutex> hold(m_lock);
        m_events[m_sent].mid = mid;
        ++m_sent;
    }
    std::string status;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // One status is in flight at a time; those set meanwhile overwrite m_status, and the
        // newest goes out after the acknowledgement.
        if (!m_statusDirty || m_statusMid != 0)
            return;
        status = m_status;
        // Cleared before publishing, so that a Status call during the publish marks it dirty again
        // and is not lost.
        m_statusDirty = false;
    }
    int mid = 0;
    const bool sent = mosquitto_publish(m_client, &mid, m_statusTopic.c_str(), static_cast<int>(status.size()),
                                        status.data(), 1, true) == MOSQ_ERR_SUCCESS;
    std::lock_guard<std::mutex> hold(m_lock);
    if (sent)
        m_statusMid = mid;
    else
        m_statusDirty = true;
}

void MqttPublisher::Acknowledged(int mid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (mid == m_statusMid) {
        m_statusMid = 0;
        return;
    }
    for (std::size_t i = 0; i < m_sent; ++i)
        if (m_events[i].mid == mid)
            m_events[i].mid = -1;
    // Events leave only from the front, which keeps m_sent a count of leading entries. With 5, 6
    // and 7 in flight, an acknowledgement of 6 only marks it -1; that of 5 then removes both, and
    // m_sent falls from 3 to 1.
    while (m_sent > 0 && m_events.front().mid == -1) {
        m_events.pop_front();
        --m_sent;
    }
}
