#include "Broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace {

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Broker::Broker(const std::string& folder) : m_folder(folder), m_port(FreePort())
{
    std::ofstream(m_folder + "/mosquitto.conf") << "listener " << m_port << " 127.0.0.1\n"
                                                << "allow_anonymous true\n"
                                                << "persistence true\n"
                                                << "persistence_location " << m_folder << "/\n"
                                                << "log_dest stderr\n"
                                                << "log_type error\nlog_type warning\nlog_type notice\n"
                                                << "log_type information\nlog_type subscribe\n";
}

bool Broker::Start()
{
    m_process = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", m_folder + "/mosquitto.conf"},
                                        m_folder, "mosquitto" + std::to_string(++m_starts));
    for (int i = 0; i < 500; ++i) {
        if (Accepts(m_port))
            return true;
        if (!m_process->Running())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool Broker::WaitForLog(const std::string& text) const
{
    return m_process && m_process->WaitForErr(text);
}

void Broker::Stop()
{
    m_process.reset();
}

std::unique_ptr<Child> Subscribe(const Broker& broker, const std::string& topics, const std::string& folder,
                                 const std::string& name)
{
    auto subscriber = std::make_unique<Child>(
        std::vector<std::string>{"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topics,
                                 "-q", "1", "-c", "-i", name, "-v"},
        folder, name);
    broker.WaitForLog(name + " 1 " + topics);
    return subscriber;
}
