// CaptureWriter: records written to a file or to standard output as fast as it takes them, either
// as the monitor's capture stores them (every LF as CR LF) or as they go out on the line.
#pragma once

#include "sim/Options.h"
#include "sim/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CaptureWriter {
public:
    // "-" is standard output; a file is made or emptied.
    static std::optional<CaptureWriter> Open(const std::string& path, WriteForm form, std::string& error);

    void Write(std::string_view bytes);
    // True once a write has failed: nothing more reaches the file.
    bool Failed() const { return m_errno != 0; }
    // Writes out what is buffered; false with the reason once any write has failed. A file that
    // could not be written whole is removed, so no part of it passes for a capture.
    bool Finish(std::string& error);

    std::uint64_t BytesWritten() const { return m_written; }

private:
    CaptureWriter(UniqueFd fd, std::string path, WriteForm form, bool regular);
    void Drain();

    UniqueFd m_fd;  // empty for standard output
    std::string m_path;
    WriteForm m_form;
    bool m_regular;  // a plain file, removed when it cannot be written whole
    std::string m_buffer;
    std::uint64_t m_written = 0;
    int m_errno = 0;
};
