#include "link/Capture.h"

std::unique_ptr<FileCapture> FileCapture::Open(const char* name)
{
    std::FILE* file = std::fopen(name, "w");
    if (!file)
        return nullptr;
    return std::unique_ptr<FileCapture>(new FileCapture(file));
}

FileCapture::~FileCapture()
{
    std::fclose(m_file);
}

void FileCapture::Put(std::uint8_t byte)
{
    // Its result is ignored: a failed write of the capture is not reported.
    std::putc(byte, m_file);
}

void FileCapture::Flush()
{
    std::fflush(m_file);
}
