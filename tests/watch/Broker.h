// Broker: Debian's mosquitto for one test, on 127.0.0.1 at a free port with a configuration of its
// own (anonymous clients, sessions and queues kept on disk across a restart), stopped at the end.
#pragma once

#include "Child.h"

#include <memory>
#include <string>

class Broker {
public:
    explicit Broker(const std::string& folder);
    bool Start();
    // SIGTERM: mosquitto saves its sessions and queued messages as it ends.
    void Stop();
    // Waits until its log (of this start) holds text.
    bool WaitForLog(const std::string& text) const;
    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_folder;
    int m_port = 0;
    int m_starts = 0;
    std::unique_ptr<Child> m_process;
};

// mosquitto_sub with a persistent session (QoS 1, clean session off), one "topic payload" a line.
std::unique_ptr<Child> Subscribe(const Broker& broker, const std::string& topics, const std::string& folder,
                                 const std::string& name);
