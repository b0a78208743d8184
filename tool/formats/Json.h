// Json: the few pieces of JSON text the tool writes: quoted strings and one-line objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// text as a JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuote(std::string_view text);

// values, each JSON text as it is, as one array.
std::string JsonArray(const std::vector<std::string>& values);

// Builds one JSON object on one line, members in the order they are added.
class JsonObject {
public:
    JsonObject& String(std::string_view name, std::string_view value);
    // value: JSON text as it is (a number, true, false, null, an array).
    JsonObject& Raw(std::string_view name, std::string_view value);
    std::string Text() const { return m_text + "}"; }

private:
    void Name(std::string_view name);
    std::string m_text = "{";
};
