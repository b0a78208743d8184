// PortLink: the symbolic link through which the far end finds the simulator's terminal.
#pragma once

#include <string>

class PortLink {
public:
    explicit PortLink(std::string path) : m_path(std::move(path)) {}
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink() { Remove(); }

    // Points the link at `target`, replacing an earlier link in one step; a path that exists
    // and is not a symbolic link is left alone and reported in `error`.
    bool PointAt(const std::string& target, std::string& error);

    // Removes the link, unless someone has pointed it elsewhere meanwhile.
    void Remove();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_target;
};
