// The serial port that the program's command line names: "/port:NAME" or "-port NAME", and COM1
// when there is no argument.
#pragma once

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

constexpr char kDefaultPortName[] = "COM1";

inline bool EqualsIgnoringCase(const std::string& text, const char* word)
{
    const std::size_t length = std::strlen(word);
    if (text.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// "COM" and a number from 1 to 256, in letters of either case. A leading "\\.\" or "//./", the
// device path that the port puts before every name itself, is dropped. Anything else names no
// serial port (and could name a file) and is refused.
inline std::optional<std::string> SerialPortName(std::string name)
{
    for (const char* devicePath : {"\\\\.\\", "//./"})
        if (name.rfind(devicePath, 0) == 0) {
            name.erase(0, std::strlen(devicePath));
            break;
        }
    if (name.size() < 4 || name.size() > 6 || !EqualsIgnoringCase(name.substr(0, 3), "COM") || name[3] == '0')
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return std::nullopt;
        number = number * 10 + (name[i] - '0');
    }
    if (number > 256)
        return std::nullopt;
    return name;
}

// The port to read the instrument on, from the arguments after the program's name; nullopt when
// they are anything but one of the two forms. The keyword's letters may be of either case.
inline std::optional<std::string> PortFromArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::string(kDefaultPortName);
    if (arguments.size() == 1 && EqualsIgnoringCase(arguments[0].substr(0, 6), "/port:"))
        return SerialPortName(arguments[0].substr(6));
    if (arguments.size() == 2 && EqualsIgnoringCase(arguments[0], "-port"))
        return SerialPortName(arguments[1]);
    return std::nullopt;
}
