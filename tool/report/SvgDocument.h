// An SVG picture written as text: the few elements a report draws, with coordinates in pixels at
// one decimal and every text escaped for XML.
#pragma once

#include <string>

class SvgDocument
{
public:
    SvgDocument(int width, const std::string& fontFamily);

    // attributes: further attributes as written, e.g. "stroke=\"#999\"" (no outside text in them).
    void Rect(double x, double y, double width, double height, const char* fill, const std::string& attributes = {});
    void Line(double x1, double y1, double x2, double y2, const char* stroke, double strokeWidth);
    enum class Anchor { Start, Middle, End };
    void Text(double x, double y, const std::string& text, double size, Anchor anchor = Anchor::Start,
              const char* fill = "#222", bool bold = false);
    // A path: its data is built with Move/LineTo/Close between BeginPath and EndPath.
    void BeginPath();
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Close();
    void EndPath(const std::string& attributes);
    // Raw markup written by the program itself (definitions, groups).
    void Markup(const std::string& markup);

    // The whole document, once its height is known.
    std::string Finish(double height) const;

private:
    void Number(double value);
    // ` name="value"`; the value is the program's own text, not escaped.
    void Attribute(const char* name, double value);
    void Attribute(const char* name, const char* value);
    void Point(char command, double x, double y);

    int m_width;
    std::string m_font;
    std::string m_text;
};

// Text for XML character data and attribute values: &, <, >, " escaped; bytes that are not UTF-8
// and control characters replaced by U+FFFD, so any file name makes a well-formed document.
std::string XmlText(const std::string& text);
