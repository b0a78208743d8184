/*
 * Writes JSON text straight into strings. JsonQuote does the escaping, while JsonArray and
 * JsonObject::Raw insert values as they are, so those must already be JSON, such as a result of
 * JsonQuote. JsonObject keeps its text open and Text adds the closing brace to a copy, so members
 * can still be added afterwards.
 */
#include "tool/formats/Json.h"

#include "tool/formats/Utf8.h"

#include <cstdint>
#include <cstdio>

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, at);
            if (length == 0) {
                // Only one byte is replaced before decoding resumes, so a valid character right
                // after it is kept.
                out += "\\ufffd";
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += static_cast<char>(byte);
            }
        }
        ++at;
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (const std::string& value : values)
        out += (out.size() > 1 ? "," : "") + value;
    return out + "]";
}

void JsonObject::Name(std::string_view name)
{
    // The text starts as the opening brace alone, so anything longer already holds a member and
    // needs a comma.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += JsonQuote(name);
    m_text += ':';
}

JsonObject& JsonObject::String(std::string_view name, std::string_view value)
{
    Name(name);
    m_text += JsonQuote(value);
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view name, std::string_view value)
{
    Name(name);
    m_text.append(value);
    return *this;
}
