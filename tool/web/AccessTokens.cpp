/*
 * Loads the named tokens from a file and finds whose token a given text is. Read checks every line
 * and refuses the whole file at the first bad one, so Who works only on entries within the length
 * limits. Exposure looks at the file's permissions separately and changes nothing.
 */
#include "tool/web/AccessTokens.h"

#include "tool/platform/Files.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace {

bool NameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '-' || c == '_' || c == '@';
}

bool TokenCharacter(char c)
{
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative or above
    // 0x7f.
    return c > ' ' && c < 0x7f;
}

// Equal in time that depends only on kLongest: both are compared over the whole of it.
bool SameSecret(std::string_view given, std::string_view token)
{
    // The lengths count too, since the loop pads with zeros and stops at kLongest: a longer text
    // that begins with a full-length token would otherwise match.
    unsigned difference = given.size() == token.size() ? 0u : 1u;
    for (std::size_t i = 0; i < AccessTokens::kLongest; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

}  // namespace

AccessTokens AccessTokens::Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        throw IoError(path, "cannot be read");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw IoError(path, "cannot be read");
    AccessTokens tokens;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // The first colon divides the line, so a token may hold colons: "desk:ab:cd" gives "desk"
        // and "ab:cd", which is refused as shorter than 16. Without a colon the name stays empty
        // and fails below.
        const std::size_t colon = line.find(':');
        const std::string name = line.substr(0, colon == std::string::npos ? 0 : colon);
        const std::string token = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        bool good = !name.empty() && name.size() <= 64 && name.front() != ' ' && name.back() != ' ' &&
                    token.size() >= kShortest && token.size() <= kLongest;
        for (char c : name)
            good = good && NameCharacter(c);
        for (char c : token)
            good = good && TokenCharacter(c);
        if (!good)
            throw IoError(path, "line " + std::to_string(number) +
                                     " is not NAME:TOKEN (a name of letters, digits, spaces and .-_@; a token of " +
                                     std::to_string(kShortest) + " to " + std::to_string(kLongest) +
                                     " visible characters)");
        tokens.m_entries.push_back({name, token});
    }
    if (tokens.m_entries.empty())
        throw IoError(path, "holds no NAME:TOKEN line");
    return tokens;
}

std::string AccessTokens::Exposure(const std::string& path)
{
    struct stat status {};
    // Any permission bit for group or others counts: 0640 gives the warning, 0600 does not. A
    // failed stat gives "" as well.
    if (::stat(path.c_str(), &status) != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return std::string();
    return path + ": others than its owner may read it (chmod 600 keeps the tokens secret)";
}

std::optional<std::string> AccessTokens::Who(std::string_view given) const
{
    std::optional<std::string> who;
    // SameSecret stands before `!who` so that it runs for every entry, even after a match. If two
    // entries share a token, the first one's name is given.
    for (const Entry& entry : m_entries)
        if (SameSecret(given, entry.token) && !who)
            who = entry.name;
    return who;
}
