/*
 * Appends each element to one string in call order, so what is drawn later lies over what came
 * before. Finish puts the header, whose height is known only at the end, around that string and
 * leaves the string as it was. A path stays open from BeginPath to EndPath, and an element added
 * in between would land inside its d attribute. Only the texts drawn and the font name go through
 * XmlText; fills, strokes and further attributes are written as given.
 */
#include "tool/report/SvgDocument.h"

#include "tool/formats/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

} // namespace

std::string XmlText(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = Utf8SequenceLength(text, at);
        // After a bad byte only that byte is skipped, so the next one is judged afresh. Tab and
        // line end are below 0x20 too and are replaced as well.
        if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20)) {
            out += kReplacement;
            ++at;
            continue;
        }
        // The first byte decides: in UTF-8 these four characters are single bytes and never part
        // of a longer sequence.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

SvgDocument::SvgDocument(int width, const std::string& fontFamily) : m_width(width), m_font(fontFamily) {}

void SvgDocument::Number(double value)
{
    // Tenths of a pixel as an integer: the same text in every locale, and no "-0".
    const long long tenths = std::llround(value * 10.0);
    if (tenths < 0)
        m_text += '-';
    // The sign is written apart because the division would lose it: -0.52 gives -5 tenths, and 5 /
    // 10 is 0, so the text is "-", "0", ".5".
    const long long magnitude = std::llabs(tenths);
    m_text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        m_text += '.';
        m_text += static_cast<char>('0' + magnitude % 10);
    }
}

void SvgDocument::Attribute(const char* name, double value)
{
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    Number(value);
    m_text += '"';
}

void SvgDocument::Attribute(const char* name, const char* value)
{
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += value;
    m_text += '"';
}

void SvgDocument::Rect(double x, double y, double width, double height, const char* fill, const std::string& attributes)
{
    m_text += "<rect";
    Attribute("x", x);
    Attribute("y", y);
    Attribute("width", width);
    Attribute("height", height);
    Attribute("fill", fill);
    if (!attributes.empty())
        m_text += ' ' + attributes;
    m_text += "/>\n";
}

void SvgDocument::Line(double x1, double y1, double x2, double y2, const char* stroke, double strokeWidth)
{
    m_text += "<path d=\"";
    Point('M', x1, y1);
    Point('L', x2, y2);
    m_text += '"';
    Attribute("stroke", stroke);
    Attribute("stroke-width", strokeWidth);
    m_text += "/>\n";
}

void SvgDocument::Text(double x, double y, const std::string& text, double size, Anchor anchor, const char* fill,
                       bool bold)
{
    m_text += "<text";
    Attribute("x", x);
    Attribute("y", y);
    Attribute("font-size", size);
    Attribute("fill", fill);
    // Start is what SVG assumes without the attribute.
    if (anchor != Anchor::Start)
        Attribute("text-anchor", anchor == Anchor::Middle ? "middle" : "end");
    if (bold)
        Attribute("font-weight", "bold");
    m_text += '>' + XmlText(text) + "</text>\n";
}

void SvgDocument::BeginPath()
{
    m_text += "<path d=\"";
}

void SvgDocument::Point(char command, double x, double y)
{
    // No separator is needed before the command, since the letter itself ends the number before
    // it: "M10,20L30.5,40".
    m_text += command;
    Number(x);
    m_text += ',';
    Number(y);
}

void SvgDocument::MoveTo(double x, double y)
{
    Point('M', x, y);
}

void SvgDocument::LineTo(double x, double y)
{
    Point('L', x, y);
}

void SvgDocument::Close()
{
    m_text += 'Z';
}

void SvgDocument::EndPath(const std::string& attributes)
{
    // The first quote ends the d attribute that BeginPath opened.
    m_text += "\" " + attributes + "/>\n";
}

void SvgDocument::Markup(const std::string& markup)
{
    m_text += markup;
}

std::string SvgDocument::Finish(double height) const
{
    const std::string w = std::to_string(m_width);
    // Rounded up, so a height of 410.2 gives 411 and the last row is not cut. The viewBox repeats
    // width and height, which keeps one unit equal to one pixel, and the white rectangle comes
    // first to lie under everything.
    const std::string h = std::to_string(static_cast<int>(std::ceil(height)));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
           "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" + XmlText(m_font) +
           "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + m_text + "</svg>\n";
}
