/*
 * Copies pixels from a device context into memory and writes them out as BMP files. Capture(),
 * CaptureClient() and OfIcon() all end in Read(), which copies through a 32-bit bitmap section and
 * turns the result into COLORREF values, top row first. An image that could not be read keeps a
 * width and height of 0, which callers can test. The GDI objects belong to smart pointers, so each
 * early return releases them.
 */
#include "ScreenImage.h"

#include <cstdio>
#include <memory>

namespace {

// A context from GetDC is given back with ReleaseDC, whereas one from CreateCompatibleDC is
// deleted, hence two deleters.
struct ScreenDcRelease {
    void operator()(HDC dc) const { ::ReleaseDC(nullptr, dc); }
};
struct DcDelete {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
struct ObjectDelete {
    void operator()(void* object) const { ::DeleteObject(static_cast<HGDIOBJ>(object)); }
};

}  // namespace

ScreenImage ScreenImage::Capture(const RECT& r)
{
    std::unique_ptr<HDC__, ScreenDcRelease> screen(::GetDC(nullptr));
    return Read(screen.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}

ScreenImage ScreenImage::Read(HDC surface, int x, int y, int width, int height)
{
    ScreenImage image;
    if (width <= 0 || height <= 0)
        return image;
    std::unique_ptr<HDC__, DcDelete> memory(::CreateCompatibleDC(surface));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    std::unique_ptr<void, ObjectDelete> section(::CreateDIBSection(surface, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || !bits)
        return image;
    // The old bitmap goes back in before the section is deleted, since GDI does not delete a
    // bitmap that is still selected. GdiFlush completes batched drawing before the bits are read
    // directly.
    const HGDIOBJ old = ::SelectObject(memory.get(), section.get());
    ::BitBlt(memory.get(), 0, 0, width, height, surface, x, y, SRCCOPY);
    ::GdiFlush();
    ::SelectObject(memory.get(), old);

    image.m_width = width;
    image.m_height = height;
    image.m_pixels.resize(static_cast<size_t>(width) * height);
    const auto* bgra = static_cast<const unsigned char*>(bits);
    // The section stores blue, green, red and an unused byte for each pixel, while RGB() puts red
    // in the lowest byte.
    for (size_t i = 0; i < image.m_pixels.size(); ++i)
        image.m_pixels[i] = RGB(bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]);
    return image;
}

ScreenImage ScreenImage::OfIcon(HICON icon, int width, int height, COLORREF background)
{
    std::unique_ptr<HDC__, ScreenDcRelease> screen(::GetDC(nullptr));
    std::unique_ptr<HDC__, DcDelete> memory(::CreateCompatibleDC(screen.get()));
    std::unique_ptr<void, ObjectDelete> bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
    std::unique_ptr<void, ObjectDelete> brush(::CreateSolidBrush(background));
    const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    const RECT all = {0, 0, width, height};
    ::FillRect(memory.get(), &all, static_cast<HBRUSH>(brush.get()));
    ::DrawIconEx(memory.get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    // Read while the bitmap is still selected; after the next line the context no longer holds the
    // drawing.
    ScreenImage image = Read(memory.get(), 0, 0, width, height);
    ::SelectObject(memory.get(), old);
    return image;
}

void ScreenImage::CombineOr(const ScreenImage& other)
{
    // Images of different sizes are left uncombined, without a report.
    if (other.m_width != m_width || other.m_height != m_height)
        return;
    for (size_t i = 0; i < m_pixels.size(); ++i)
        m_pixels[i] |= other.m_pixels[i];
}

ScreenImage ScreenImage::CaptureClient(HWND window)
{
    RECT client;
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return Capture(client);
}

bool ScreenImage::SaveBmp(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const int rowBytes = (m_width * 3 + 3) & ~3;
    BITMAPFILEHEADER fileHeader = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = m_width;
    // A negative height marks the rows as running from the top down, the order in which the loop
    // writes them.
    header.biHeight = -m_height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    fileHeader.bfType = 0x4D42;   // "BM"
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(rowBytes) * m_height;
    bool ok = std::fwrite(&fileHeader, sizeof fileHeader, 1, file) == 1 &&
              std::fwrite(&header, sizeof header, 1, file) == 1;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
    for (int y = 0; ok && y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const COLORREF c = At(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
        ok = std::fwrite(row.data(), row.size(), 1, file) == 1;
    }
    // fclose comes first so that the file is closed even after a failed write, and its own failure
    // to flush counts too.
    return std::fclose(file) == 0 && ok;
}
