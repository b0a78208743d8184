// Exhaustive checks, too long for the test suite (minutes on one core):
// - WriteFloat gives the standard library's shortest text for every one of the 2^32 floats;
// - a value field read in one pass (ReadValueField) gives the conversion of the field found first
//   (DecimalToFloat) for every plain decimal of up to seven digits, with or without a sign and a
//   point anywhere, far from the line's end and as its last field.
// Usage: number_sweep [THREADS] (default 4). Exit status 1 at the first difference.
#include "data/DecimalConversion.h"
#include "tool/formats/NumberText.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_failed{false};

void SweepFloats(std::uint64_t first, std::uint64_t last)
{
    char expected[64];
    char written[kFloatTextMax];
    for (std::uint64_t bits = first; bits < last && !g_failed; ++bits) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        if (std::isnan(value))
            continue;
        const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
        const char* writtenEnd = WriteFloat(written, value);
        const auto length = static_cast<std::size_t>(expectedEnd - expected);
        if (static_cast<std::size_t>(writtenEnd - written) != length || std::memcmp(expected, written, length) != 0) {
            std::fprintf(stderr, "float %08x: \"%.*s\" instead of \"%.*s\"\n", pattern,
                         static_cast<int>(writtenEnd - written), written, static_cast<int>(length), expected);
            g_failed = true;
        }
    }
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every decimal of `length` digits whose leading digits are `prefix` (one of ten).
void SweepDecimals(int length, int prefix)
{
    std::uint64_t count = 1;
    for (int k = 1; k < length; ++k)
        count *= 10;
    std::string digits(static_cast<std::size_t>(length), '0');
    for (std::uint64_t number = 0; number < count && !g_failed; ++number) {
        digits[0] = static_cast<char>('0' + prefix);
        std::uint64_t rest = number;
        for (int k = length - 1; k >= 1; --k, rest /= 10)
            digits[static_cast<std::size_t>(k)] = static_cast<char>('0' + rest % 10);
        for (int point = -1; point <= length; ++point) {
            for (const char* sign : {"", "-"}) {
                std::string field = sign + digits;
                if (point >= 0)
                    field.insert(field.size() - digits.size() + static_cast<std::size_t>(point), 1, '.');
                const float expected = DecimalToFloat(field.data(), field.data() + field.size());
                for (const std::string& line : {field + ",1,2,3,4,5,6,7,8", field}) {
                    bool isNumber;
                    float value;
                    ReadValueField(line.c_str(), line.c_str() + line.size() + 1, value, isNumber);
                    if (!SameBits(value, expected)) {
                        std::fprintf(stderr, "field \"%s\": %.9g instead of %.9g\n", line.c_str(), value, expected);
                        g_failed = true;
                    }
                }
            }
        }
    }
}

template <class Task>
void InParallel(unsigned threads, std::vector<Task> tasks)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k)
        workers.emplace_back([&] {
            for (std::size_t task; (task = next++) < tasks.size();)
                tasks[task]();
        });
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

int main(int argc, char** argv)
{
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 4;
    std::vector<std::function<void()>> floats;
    constexpr std::uint64_t kSlice = 1u << 24;
    for (std::uint64_t first = 0; first < (std::uint64_t{1} << 32); first += kSlice)
        floats.push_back([first] { SweepFloats(first, first + kSlice); });
    InParallel(threads, floats);
    if (g_failed)
        return 1;
    std::printf("WriteFloat: every float as the shortest text\n");

    std::vector<std::function<void()>> decimals;
    for (int length = 1; length <= 7; ++length)
        for (int prefix = 0; prefix <= 9; ++prefix)
            decimals.push_back([length, prefix] { SweepDecimals(length, prefix); });
    InParallel(threads, decimals);
    if (g_failed)
        return 1;
    std::printf("ReadValueField: every plain decimal of up to 7 digits as DecimalToFloat converts it\n");
    return 0;
}
