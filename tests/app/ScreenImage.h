// ScreenImage: the pixels of a part of the screen as the display shows them, with BMP output
// for the screenshots that a run leaves in the artifacts folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ScreenImage {
public:
    // The screen rectangle, read through the screen's device context (what every window shows).
    static ScreenImage Capture(const RECT& screenRect);
    // The client area of any window, in this process or another, as the screen shows it.
    static ScreenImage CaptureClient(HWND window);
    // The pixels of a drawing surface (a memory surface, a window's or the screen's).
    static ScreenImage Read(HDC surface, int x, int y, int width, int height);

    // An icon as a window shows it on a background of one colour.
    static ScreenImage OfIcon(HICON icon, int width, int height, COLORREF background);

    // Each pixel the bitwise OR of both images' pixels (a SRCPAINT of other onto this).
    void CombineOr(const ScreenImage& other);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 0x00BBGGRR; x and y inside the image.
    COLORREF At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }

    // 24-bit BMP; false if the file cannot be written.
    bool SaveBmp(const std::string& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<COLORREF> m_pixels;
};
