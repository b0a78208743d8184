// Where an output file goes: what its path names once symbolic links are followed, and the
// temporary file that stands in for it until it is complete. Failures are IoError with the path.
#pragma once

#include <cstdio>
#include <string>

enum class OutputKind {
    Replaced,  // a regular file, or nothing yet: written under a temporary name and renamed over it
    Direct     // a device, a pipe, a socket: written as it is
};

struct OutputTarget {
    OutputKind kind = OutputKind::Replaced;
    std::string path;  // the final target of the links, else the path given
};

// A folder is refused.
OutputTarget ResolveOutput(const std::string& path);
// A new file of that name for writing (binary), which a stop may remove while it is open; `name`
// is the output's path, for the error.
std::FILE* CreateTemporary(const std::string& temporary, const std::string& name);
