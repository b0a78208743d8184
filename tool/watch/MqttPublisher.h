// MqttPublisher: the watch's events and the station's status sent to an MQTT broker with QoS 1.
// Events wait in order until the broker has acknowledged them, through a broker that is down at the
// start, goes away or restarts: they are sent again on the next connection. The status is retained
// and only its newest state is kept; the broker is left a last will that sets the status to `will`
// when the connection ends without a goodbye (the watch killed, its machine gone). Runs on a
// thread of its own; reports changes of the connection through `report`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct mosquitto;

class MqttPublisher {
public:
    // Events beyond this many unacknowledged ones are dropped (and said so).
    static constexpr std::size_t kMaxWaiting = 100000;

    struct Settings {
        std::string host;
        int port = 1883;
        std::string topic;  // events go to TOPIC/events, the status to TOPIC/status
        std::string will;   // the status the broker retains when the watch is gone unannounced
    };

    MqttPublisher(Settings settings, std::function<void(const std::string&)> report);
    // Gives what is waiting a short time to be delivered, then disconnects.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void Event(const std::string& json);
    void Status(const std::string& json);

private:
    struct Message {
        std::string payload;
        int mid = 0;  // while sent and not yet acknowledged
    };

    void Work();
    bool Connect();
    void Disconnect(const std::string& why);
    void SendWaiting();
    void Acknowledged(int mid);
    void Connected(int code);

    Settings m_settings;
    std::string m_eventTopic, m_statusTopic, m_clientId;
    std::function<void(const std::string&)> m_report;

    std::mutex m_lock;  // guards what the watch hands over
    std::condition_variable m_wake;
    std::deque<Message> m_events;  // in order; acknowledged ones leave from the front
    std::size_t m_sent = 0;        // the first m_sent of m_events are sent on this connection
    std::string m_status;
    bool m_statusDirty = false;
    int m_statusMid = 0;
    bool m_stopping = false;
    std::uint64_t m_dropped = 0;

    mosquitto* m_client = nullptr;  // used by the worker thread only
    bool m_connected = false;
    bool m_failing = false;         // the last attempt failed and has been reported
    std::thread m_worker;
};
