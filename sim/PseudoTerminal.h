// PseudoTerminal: a raw pseudo-terminal pair whose slave end stays open for as long as the pair lives.
#pragma once

#include "sim/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

// The slave end is held twice: by this process, so the master never reads EIO while the far end
// has the port closed, and by a small holder process that makes it its controlling terminal. The
// terminal then belongs to the holder's session, so a far end that opens it (the Wine server)
// cannot adopt it, and the SIGHUP of a hang-up goes to the holder, which ignores it.
class PseudoTerminal {
public:
    static std::unique_ptr<PseudoTerminal> Open(std::string& error);
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // Closes the master first: the far end sees the hang-up.
    ~PseudoTerminal();

    int Master() const { return m_master.Get(); }

    // Waits, at most `limit`, until the far end has read everything written to the master: a
    // hang-up throws away what it has not read yet.
    void WaitUntilRead(std::chrono::milliseconds limit) const;
    const std::string& SlavePath() const { return m_slavePath; }

private:
    PseudoTerminal() = default;
    void StartHolder();

    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
    UniqueFd m_holderChannel;  // the holder ends when this closes
    pid_t m_holder = -1;
};
