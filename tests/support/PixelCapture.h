// Pixel read-back for Windows tests: copies of memory surfaces, windows and the screen, and
// BMP files of them in the artifacts folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;   // row by row, top row first

    bool Empty() const { return pixels.empty(); }
    // The pixel at x, y; CLR_INVALID outside the image.
    COLORREF At(int x, int y) const;
};

// A rectangle of any device context, copied with BitBlt into a 32-bit bitmap of its own.
PixelImage CaptureDC(HDC dc, int x, int y, int width, int height);
// The whole bitmap selected into a memory device context.
PixelImage CaptureMemoryDC(HDC dc);
// The client area of a window as it shows on screen: a copy from the window's display context.
PixelImage CaptureClient(HWND hWnd);
// The window drawn by itself into a bitmap (PrintWindow; only what it paints in WM_PRINT(CLIENT)).
PixelImage CapturePrintWindow(HWND hWnd, bool clientOnly);
PixelImage CaptureScreen();

// The path of a file in the artifacts folder of the test run.
std::string ArtifactPath(const std::string& fileName);
// Writes image as a 24-bit BMP into the artifacts folder; the file's path, or "" on failure.
std::string SaveBmp(const PixelImage& image, const std::string& fileName);
