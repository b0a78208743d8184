/*
 * Copies pixels out of device contexts, windows and the screen, and writes them to disk as BMP
 * files. The captures all end in CaptureDC, which blits the source into a 32-bit bitmap of its own
 * and unpacks that into COLORREFs; the other functions pick the device context and the size. A
 * failed capture comes back as an empty image, and SaveBmp answers an empty image with an empty
 * path, so a caller may chain the two and test only the last result.
 */
#include "PixelCapture.h"

#include "WinePaths.h"

#include "fw/CDC.h"

#include <cstdio>

COLORREF PixelImage::At(int x, int y) const
{
    // CLR_INVALID is 0xFFFFFFFF, which no captured pixel equals, because RGB leaves the top byte
    // zero.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    return pixels[static_cast<size_t>(y) * width + x];
}

PixelImage CaptureDC(HDC dc, int x, int y, int width, int height)
{
    PixelImage image;
    CMemoryDC copy;
    if (dc == nullptr || width <= 0 || height <= 0 || !copy.CreateDIB(nullptr, width, height) ||
        !::BitBlt(copy.m_hDC, 0, 0, width, height, dc, x, y, SRCCOPY))
        return image;
    ::GdiFlush();
    // The size is set only once the blit has succeeded, so a failed capture keeps 0 x 0 and no
    // pixels.
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    // The bits are read from memory without a GDI call, so the drawing had to be flushed first.
    const DWORD* source = copy.Bits();
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const DWORD rgb = source[i];
        // A bitmap pixel is 0x00RRGGBB but a COLORREF is 0x00BBGGRR: 0x00112233 becomes
        // 0x00332211.
        image.pixels[i] = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return image;
}

PixelImage CaptureMemoryDC(HDC dc)
{
    BITMAP bitmap = {};
    HGDIOBJ selected = ::GetCurrentObject(dc, OBJ_BITMAP);
    if (selected == nullptr || !::GetObjectA(selected, sizeof bitmap, &bitmap))
        return PixelImage();
    return CaptureDC(dc, 0, 0, bitmap.bmWidth, bitmap.bmHeight);
}

PixelImage CaptureClient(HWND hWnd)
{
    RECT client;
    if (!::GetClientRect(hWnd, &client))
        return PixelImage();
    HDC dc = ::GetDC(hWnd);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    PixelImage image = CaptureDC(dc, 0, 0, client.right, client.bottom);
    if (dc != nullptr)
        ::ReleaseDC(hWnd, dc);
    return image;
}

PixelImage CapturePrintWindow(HWND hWnd, bool clientOnly)
{
    RECT rect;
    if (!(clientOnly ? ::GetClientRect(hWnd, &rect) : ::GetWindowRect(hWnd, &rect)))
        return PixelImage();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    CClientDC screen(nullptr);
    CMemoryDC memory;
    if (!memory.Create(&screen, width, height) || !::PrintWindow(hWnd, memory.m_hDC, clientOnly ? PW_CLIENTONLY : 0))
        return PixelImage();
    return CaptureDC(memory.m_hDC, 0, 0, width, height);
}

PixelImage CaptureScreen()
{
    HDC screen = ::GetDC(nullptr);
    PixelImage image =
        CaptureDC(screen, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    ::ReleaseDC(nullptr, screen);
    return image;
}

std::string ArtifactPath(const std::string& fileName)
{
    return WindowsPath(std::string(MONITOR_ARTIFACTS_DIR) + "/" + fileName);
}

std::string SaveBmp(const PixelImage& image, const std::string& fileName)
{
    if (image.Empty())
        return std::string();
    const std::string path = ArtifactPath(fileName);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::string();
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int rowBytes = (image.width * 3 + 3) & ~3;
    BITMAPFILEHEADER header = {};
    BITMAPINFOHEADER info = {};
    header.bfType = 0x4D42;   // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(rowBytes) * image.height;
    info.biSize = sizeof info;
    info.biWidth = image.width;
    info.biHeight = image.height;   // bottom row first
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 && std::fwrite(&info, sizeof info, 1, file) == 1;
    std::vector<BYTE> row(static_cast<size_t>(rowBytes), 0);
    for (int y = image.height - 1; ok && y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.At(x, y);
            row[x * 3 + 0] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
        ok = std::fwrite(row.data(), row.size(), 1, file) == 1;
    }
    // The file is closed even after a failed write, and an error while flushing counts as a
    // failure too.
    ok = std::fclose(file) == 0 && ok;
    return ok ? path : std::string();
}
