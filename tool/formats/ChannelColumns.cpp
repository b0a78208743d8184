#include "tool/formats/ChannelColumns.h"

#include "data/ChannelTable.h"

#include <cstring>

namespace {

// The captions are Windows-1252; the characters they use (ASCII and the degree sign) are those
// of Latin-1, whose code points equal their bytes.
std::string Utf8FromCaption(const std::string& text)
{
    std::string utf8;
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

} // namespace

std::string ChannelUnit(int channel)
{
    if (channel >= kFirstClamChannel)
        return "counts";
    const std::string caption = kChannels[channel].valueCaption;
    const std::string prefix = "Value(";
    if (caption.compare(0, prefix.size(), prefix) != 0 || caption.back() != ')')
        return "";
    return Utf8FromCaption(caption.substr(prefix.size(), caption.size() - prefix.size() - 1));
}

std::string ChannelColumn(int channel)
{
    const std::string unit = ChannelUnit(channel);
    return std::string(kChannels[channel].title) + (unit.empty() ? "" : " [" + unit + "]");
}
