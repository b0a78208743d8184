/*
 * Gets a file's bytes through the C runtime and a folder's names through the Win32 find calls;
 * both return an empty result when the path cannot be opened.
 */
#include "FileContent.h"

#include <windows.h>

#include <cstdio>

std::string ReadWholeFile(const std::string& path)
{
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t count;
        // A count of 0 ends the loop at the end of the file and on a read error alike, so an error
        // part-way returns the bytes read before it.
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, count);
        std::fclose(file);
    }
    return content;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}
