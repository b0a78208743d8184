// Fuzz target for record decoding: each value field lands in its own entry, converted as a field on
// its own; nothing else in the frame changes; a line decodes the same after passing the line store.
#include "FuzzCheck.h"

#include "data/DecimalConversion.h"
#include "data/DecodeRecord.h"
#include "data/LineStore.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kUntouched = 0x7fc0dead; // a NaN, which decoding never produces

std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::unique_ptr<ValueFrame> FilledFrame(std::uint32_t bits)
{
    auto frame = std::make_unique<ValueFrame>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    for (std::size_t k = 0; k < ValueFrame::Size(); ++k)
        (*frame)[k] = value;
    return frame;
}

// The record format restated with string searches, independently of the decoder's scan.
std::vector<std::string> ReferenceFields(const std::string& text)
{
    std::vector<std::string> fields;
    const std::size_t leading = text.find_first_not_of(',');
    const std::size_t comma = leading == std::string::npos ? leading : text.find(',', leading);
    if (comma == std::string::npos)
        return fields;
    for (std::size_t pos = comma + 1;;) {
        const std::size_t start = text.find_first_not_of(", ", pos);
        if (start == std::string::npos)
            return fields;
        pos = text.find_first_of(", ", start);
        fields.push_back(text.substr(start, pos - start));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Decoding sees the text up to the first zero byte, as with a snapshot.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const std::vector<std::string> fields = ReferenceFields(text);

    auto untouched = FilledFrame(kUntouched);
    auto zeroed = FilledFrame(0);
    DecodeRecord(bytes.c_str(), *untouched);
    DecodeRecord(bytes.c_str(), *zeroed);
    for (std::size_t k = 0; k < ValueFrame::Size(); ++k) {
        if (k < fields.size()) {
            const std::string& field = fields[k];
            const float expected = DecimalToFloat(field.data(), field.data() + field.size());
            FuzzCheck(Bits((*untouched)[k]) == Bits(expected), "field k decodes into entry k");
            FuzzCheck(Bits((*zeroed)[k]) == Bits(expected), "decoding ignores the frame's earlier values");
        } else {
            FuzzCheck(Bits((*untouched)[k]) == kUntouched, "entries beyond the line's fields unchanged");
            FuzzCheck(Bits((*zeroed)[k]) == 0, "entries beyond the line's fields unchanged");
        }
    }

    if (text.size() < LineStore::kMaxLineLength && text.find('\n') == std::string::npos) {
        const std::string line = text + '\n';
        LineStore store;
        for (char byte : line)
            store.AppendByte(static_cast<std::uint8_t>(byte));
        const LineSnapshot snapshot = store.Snapshot();
        FuzzCheck(std::string(snapshot.Text(), snapshot.Length()) == line, "store keeps the line as received");
        auto direct = FilledFrame(kUntouched);
        auto stored = FilledFrame(kUntouched);
        DecodeRecord(line.c_str(), *direct);
        DecodeRecord(snapshot.Text(), *stored);
        FuzzCheck(std::memcmp(direct.get(), stored.get(), sizeof(ValueFrame)) == 0,
                  "a line decodes the same through the store");
    }
    return 0;
}
