// MonitorProcess: the real monitor program started for a test, and the windows it shows, found
// the way an operator's tools find them (by process, caption, owner and class).
#pragma once

#include "MessageBoxWatcher.h"

#include <windows.h>

#include <string>
#include <vector>

class MonitorProcess {
public:
    // Starts the program with workDir (created if absent) as its working directory and the
    // command-line arguments given, and waits until its main window is visible, then until it is
    // active and its picture has settled. A message box
    // shown instead ends the wait: Started() is false then, and the box is Error()'s subject.
    explicit MonitorProcess(const std::string& workDir, const std::string& arguments = "");
    // Ends the program if it is still running.
    ~MonitorProcess();
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    bool Started() const { return m_main != nullptr; }
    const std::string& Error() const { return m_error; }
    // From the start of the process to its main window being visible.
    DWORD StartToShownMs() const { return m_startToShownMs; }

    HWND Main() const { return m_main; }
    HWND Item(int id) const { return ::GetDlgItem(m_main, id); }
    DWORD ProcessId() const { return m_process.dwProcessId; }
    HANDLE Process() const { return m_process.hProcess; }

    // The owned page window carrying chartCount charts, or null.
    HWND Page(int chartCount) const;
    // Every owned page window, visible or not.
    std::vector<HWND> Pages() const;
    // The chart windows on a page, in reading order: rows top to bottom, each left to right.
    static std::vector<HWND> Charts(HWND page);

    // The tab control's item rectangle in screen coordinates and its text, asked in the
    // program's own memory (the control's messages carry pointers).
    RECT TabItemScreenRect(int index) const;
    std::string TabText(int index) const;
    int TabCount() const;
    int SelectedTab() const;

    // Until two looks at the main window intervalMs apart show the same picture (at most 3 s).
    void WaitForSettledScreen(DWORD intervalMs = 150) const;

    // A visible message box of the program, waiting at most timeoutMs; found == false if none.
    MessageBoxInfo WaitForBox(const std::string& caption, DWORD timeoutMs) const;
    // Presses the box's OK button as the operator would; true once the box has gone.
    static bool PressOk(HWND box);

    // True once the program has ended within timeoutMs.
    bool WaitForExit(DWORD timeoutMs) const;
    DWORD ExitCode() const;

private:
    PROCESS_INFORMATION m_process = {};
    HWND m_main = nullptr;
    DWORD m_startToShownMs = 0;
    std::string m_error;
};
