/*
 * Rewrites paths: /tmp/a becomes Z:\tmp\a, and C:/a becomes C:\a.
 */
#include "WinePaths.h"

std::string WindowsPath(const std::string& path)
{
    std::string windows = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}
