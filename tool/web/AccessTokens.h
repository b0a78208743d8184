// AccessTokens: who may acknowledge the station's alarm, each by a secret token of their own,
// read from a file of lines "NAME:TOKEN" (blank lines and lines starting with '#' aside).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AccessTokens {
public:
    static constexpr std::size_t kShortest = 16;
    static constexpr std::size_t kLongest = 256;

    // Throws IoError with the path when the file cannot be read, or with the line when a line is not "NAME:TOKEN" (a name of letters, digits, spaces and ".-_@", a token
    // of kShortest to kLongest visible characters), or when it holds none.
    static AccessTokens Read(const std::string& path);
    // Why the file is a risk as it stands (others may read it), "" when it is not.
    static std::string Exposure(const std::string& path);

    // The name whose token `given` is; nothing for any other text. Every token is compared in
    // full, so the time taken does not tell how much of one was right.
    std::optional<std::string> Who(std::string_view given) const;

private:
    struct Entry {
        std::string name;
        std::string token;
    };
    std::vector<Entry> m_entries;
};
