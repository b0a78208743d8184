// Fuzz target for the line store. The first input byte sets a period at which the assembly is
// restarted (0: never); the rest is the byte stream. After every byte the snapshot must be the last
// line that completed: the bytes since the previous LF or restart up to an LF, at most 399 of them.
#include "FuzzCheck.h"

#include "data/LineStore.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t restartPeriod = data[0];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    auto store = std::make_unique<LineStore>();
    std::string expected;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (restartPeriod != 0 && i % restartPeriod == restartPeriod - 1) {
            store->RestartAssembly();
            lineStart = i;
        }
        store->AppendByte(static_cast<std::uint8_t>(stream[i]));
        if (stream[i] == '\n') {
            if (i + 1 - lineStart <= LineStore::kMaxLineLength)
                expected.assign(stream + lineStart, i + 1 - lineStart);
            lineStart = i + 1;
        }

        const LineSnapshot snapshot = store->Snapshot();
        FuzzCheck(snapshot.Length() <= LineStore::kMaxLineLength, "a line holds at most 399 bytes");
        FuzzCheck(snapshot.Text()[snapshot.Length()] == '\0', "the snapshot is zero-terminated");
        FuzzCheck(snapshot.Empty() || snapshot.Text()[snapshot.Length() - 1] == '\n', "a line ends with its LF");
        FuzzCheck(snapshot.Length() == expected.size() &&
                      std::memcmp(snapshot.Text(), expected.data(), expected.size()) == 0,
                  "the snapshot is the last complete line");
    }
    return 0;
}
