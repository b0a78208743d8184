// Fuzz target for number conversion: the result must match the C library's correctly rounded
// strtod (glibc, classic locale), narrowed to float, for every text both accept the same way.
#include "FuzzCheck.h"

#include "data/DecimalConversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// strtod also reads hexadecimal, infinity and not-a-number spellings, which fields do not have.
bool StrtodReadsMore(const std::string& text)
{
    std::size_t p = text.find_first_not_of(" \t\n\v\f\r");
    if (p == std::string::npos)
        return false;
    if (text[p] == '+' || text[p] == '-')
        ++p;
    if (p >= text.size())
        return false;
    const char c = text[p];
    const bool hex = c == '0' && p + 1 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X');
    return hex || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0'));
    if (StrtodReadsMore(text))
        return 0;
    // d and D are exponent letters only for fields; elsewhere they end the number like e does.
    std::string forStrtod = text;
    for (char& c : forStrtod)
        if (c == 'd' || c == 'D')
            c = 'e';
    const float expected = static_cast<float>(std::strtod(forStrtod.c_str(), nullptr));
    const float got = DecimalToFloat(text.data(), text.data() + text.size());
    FuzzCheck(Bits(got) == Bits(expected), "conversion equals strtod narrowed to float");
    return 0;
}
