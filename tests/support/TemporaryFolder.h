// TemporaryFolder: a fresh folder of a test's own under the system's temporary folder, removed with
// what it holds (files and empty folders) when it goes.
#pragma once

#include <set>
#include <string>

class TemporaryFolder
{
public:
    // Named prefix-PROCESS-N, the first such name not yet taken.
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "\\" + name; }
    std::set<std::string> Names() const;

private:
    std::string m_path;
};
