// Paths of the build as the Windows tests name them.
#pragma once

#include <string>

// The Windows form of a path: an absolute Unix path goes through Wine's drive Z: (the root of the
// file system); slashes become backslashes, which the command shell also takes for separators.
std::string WindowsPath(const std::string& path);
