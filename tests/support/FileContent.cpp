#include "FileContent.h"

#include <cstdio>

std::string ReadWholeFile(const std::string& path)
{
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, count);
        std::fclose(file);
    }
    return content;
}
