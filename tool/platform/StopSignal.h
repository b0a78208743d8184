// The operator's request to end the program (Ctrl-C, SIGTERM, SIGHUP, a console closing). A command
// that is ended by it removes first the files registered with RemovedOnStop (an output's temporary
// file); a long-running command (the watch) asks instead to be told, and ends by itself.
#pragma once

#include <cstddef>
#include <string>

// From now on a request only sets StopRequested(); a writer to a closed pipe gets an error, not SIGPIPE.
void InstallStopHandlers();
bool StopRequested();

// Registers a file, from before it is created until it is renamed or removed: an end by a request
// removes it. Throws IoError for a path longer than the room kept for it (the system's own limit).
class RemovedOnStop
{
public:
    explicit RemovedOnStop(const std::string& path);
    ~RemovedOnStop();
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

private:
    std::size_t m_slot;
};
