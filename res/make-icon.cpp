// Draws the application icon (a clam shell under a wave, with a sensor on its lead) and writes
// it as an .ico file: 16, 32 and 48 pixels, each in 16 colours, 256 colours and 24-bit colour.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Channels run from 0 to 255 but stay fractional, so blends and Render's sums of up to 64 samples
// are rounded only once per pixel.
struct Rgb {
    double r, g, b;
};

// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped here, so callers keep it within
// 0 to 1.
Rgb Mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr double kPi = 3.14159265358979323846;

// The picture in unit coordinates (x right, y down). Returns false outside the tile.
// px is the size of one pixel in unit coordinates, so that thin lines stay visible when small.
bool Shade(double x, double y, double px, Rgb& out)
{
    const double lo = 0.02, hi = 0.98, radius = 0.2;
    // Clamping to the inner square, 0.22 to 0.78 on both axes, finds the nearest centre of
    // curvature. At the corner (0.02, 0.02) the distance to it is about 0.283, more than the
    // radius 0.2, so that point lies outside the tile.
    const double cx = std::clamp(x, lo + radius, hi - radius);
    const double cy = std::clamp(y, lo + radius, hi - radius);
    const double edge = std::hypot(x - cx, y - cy);
    if (x < lo || x > hi || y < lo || y > hi || edge > radius)
        return false;

    // At 48 pixels 1.1 * px is about 0.023 and the 0.05 holds; at 16 pixels it is about 0.069, so
    // lines widen to just over a pixel.
    const double line = std::max(0.05, 1.1 * px);
    const Rgb sky{150, 205, 245}, surfaceWater{35, 125, 210}, deepWater{10, 45, 115};
    const double wave = 0.30 + 0.06 * std::sin(2 * kPi * (1.25 * x + 0.1));
    Rgb c = y < wave ? sky : Mix(surfaceWater, deepWater, (y - wave) / (hi - wave));
    if (std::fabs(y - wave) < line * 0.6)
        c = {255, 255, 255};

    // Sensor lead from the top of the shell to the sensor head, drawn under the shell.
    const double hingeX = 0.5, hingeY = 0.88, shellR = 0.36;
    const double leadX0 = 0.5, leadY0 = hingeY - shellR, leadX1 = 0.78, leadY1 = 0.44;
    const double lx = leadX1 - leadX0, ly = leadY1 - leadY0;
    // Projects the point onto the lead and clamps to its ends, so the distance below is to the
    // segment and not to an endless line.
    const double t = std::clamp(((x - leadX0) * lx + (y - leadY0) * ly) / (lx * lx + ly * ly), 0.0, 1.0);
    if (std::hypot(x - (leadX0 + t * lx), y - (leadY0 + t * ly)) < line * 0.5)
        c = {60, 60, 70};
    const double sensor = std::hypot(x - leadX1, y - leadY1);
    // A dark ring around a bright core. At 16 pixels the lower bounds 1.6 * px = 0.1 and px =
    // 0.0625 replace 0.07 and 0.045.
    if (sensor < std::max(0.07, 1.6 * px))
        c = sensor < std::max(0.045, 1.0 * px) ? Rgb{255, 70, 40} : Rgb{90, 20, 10};

    // Clam shell: a ribbed fan opening upwards from its hinge.
    const double dx = x - hingeX, dy = hingeY - y;
    const double r = std::hypot(dx, dy);
    const double angle = std::atan2(dx, dy);  // 0 straight up
    const double spread = 72.0 * kPi / 180.0;
    // Only the 16-pixel image has px above 0.05 (1/16 = 0.0625, 1/32 = 0.03125), so it alone gets
    // 3 ribs.
    const int ribs = px > 0.05 ? 3 : 7;
    // The rib count must stay odd: ribs + 1 is then even and each rib angle falls on a crest of
    // this cosine, so the rim bulges where a rib ends. An even count would put the ribs in the
    // dips.
    const double scallop = 1.0 + 0.035 * std::cos((ribs + 1) * kPi * angle / spread);
    if (dy > -0.02 && std::fabs(angle) < spread && r < shellR * scallop) {
        c = Mix(Rgb{200, 150, 90}, Rgb{250, 228, 180}, std::min(1.0, r / shellR));
        for (int k = 0; k < ribs; ++k) {
            // With 7 ribs the spacing is 2 * 72 / 8 = 18 degrees, from -54 to 54, which leaves the
            // fan's two edges without a rib.
            const double ribAngle = -spread + 2 * spread * (k + 1) / (ribs + 1);
            // Angle difference times r is an arc length, so a rib keeps its width instead of
            // flaring outwards. The limit on r stops the ribs from merging near the hinge.
            if (std::fabs(angle - ribAngle) * r < line * 0.45 && r > 0.08)
                c = {160, 105, 60};
        }
        if (shellR * scallop - r < line * 0.8)
            c = {110, 65, 35};
    }
    if (std::fabs(x - hingeX) < 0.11 && std::fabs(y - hingeY) < 0.045)
        c = {110, 65, 35};

    // Painted after the rest so that the outline covers wave, shell and hinge. Near a side, radius
    // - edge is how far the point lies inside the rounded outline.
    if (radius - edge < line * 0.7 && (x < lo + radius || x > hi - radius || y < lo + radius || y > hi - radius))
        c = {20, 40, 90};
    if (std::min({x - lo, hi - x, y - lo, hi - y}) < line * 0.7)
        c = {20, 40, 90};
    out = c;
    return true;
}

struct Pixel {
    std::uint8_t r, g, b;
    bool opaque;
};

// Averages an 8 by 8 grid of samples per pixel. The result holds size * size pixels, row by row
// from the top, which is the order EncodeImage indexes.
std::vector<Pixel> Render(int size)
{
    const int ss = 8;
    const double px = 1.0 / size;
    std::vector<Pixel> image;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            Rgb sum{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    Rgb c;
                    // Samples sit at the centres of the sub-cells: at size 16 the first x is 0.5 /
                    // 8 / 16, about 0.004, which is outside the tile.
                    if (Shade((col + (sx + 0.5) / ss) * px, (row + (sy + 0.5) / ss) * px, px, c)) {
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                        ++covered;
                    }
                }
            }
            // Opaque from 32 of the 64 samples on. The average divides by covered alone, so
            // samples outside the tile do not darken its edge, and covered cannot be 0 there.
            Pixel p{0, 0, 0, covered * 2 >= ss * ss};
            if (p.opaque) {
                p.r = static_cast<std::uint8_t>(std::lround(sum.r / covered));
                p.g = static_cast<std::uint8_t>(std::lround(sum.g / covered));
                p.b = static_cast<std::uint8_t>(std::lround(sum.b / covered));
            }
            image.push_back(p);
        }
    }
    return image;
}

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// The sixteen colours of the standard Windows palette.
Palette StandardPalette()
{
    return {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
            {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
            {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// The standard sixteen, a 6 x 6 x 6 colour cube and 24 greys: 256 entries.
Palette FullPalette()
{
    Palette palette = StandardPalette();
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    // Greys run from 8 to 238 in steps of 10. i = 12 gives 128, which the standard sixteen already
    // hold; Nearest returns the lower index for such a duplicate.
    for (int i = 0; i < 24; ++i) {
        const auto v = static_cast<std::uint8_t>(8 + i * 10);
        palette.push_back({v, v, v});
    }
    return palette;
}

// Smallest weighted squared distance, with green counting most and blue least. The strict
// comparison keeps the first entry on a tie, and -1 marks that nothing has been compared yet.
int Nearest(const Palette& palette, const Pixel& p)
{
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = long(palette[i][0]) - p.r, dg = long(palette[i][1]) - p.g, db = long(palette[i][2]) - p.b;
        const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Low byte first whatever the host's byte order, as icon files need: 0x1234 goes out as 34 12.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Bitmap rows are padded to whole 32-bit words: 16 pixels at 1 bit take (16 + 31) / 32 * 4 = 4
// bytes, not 2.
int RowBytes(int width, int bpp)
{
    return (width * bpp + 31) / 32 * 4;
}

// One icon image: BITMAPINFOHEADER, palette, colour bits and mask, rows bottom-up.
std::vector<std::uint8_t> EncodeImage(const std::vector<Pixel>& image, int size, int bpp)
{
    const Palette palette = bpp == 4 ? StandardPalette() : bpp == 8 ? FullPalette() : Palette{};
    const int colourRow = RowBytes(size, bpp), maskRow = RowBytes(size, 1);
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    // In an icon the header's height counts the colour rows and the mask rows together, hence
    // twice the size.
    Put32(out, 2 * size);
    Put16(out, 1);
    Put16(out, bpp);
    Put32(out, 0);
    Put32(out, (colourRow + maskRow) * size);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Palette entries are stored blue, green, red and a zero byte, the reverse of Palette's own
    // order.
    for (const auto& entry : palette) {
        out.push_back(entry[2]);
        out.push_back(entry[1]);
        out.push_back(entry[0]);
        out.push_back(0);
    }
    for (int row = size - 1; row >= 0; --row) {
        std::vector<std::uint8_t> bits(colourRow, 0);
        for (int col = 0; col < size; ++col) {
            const Pixel& p = image[row * size + col];
            if (bpp == 24) {
                // Transparent pixels must stay black, because Windows XORs the colour onto the
                // background where the mask bit is set, and only black leaves it unchanged.
                if (p.opaque) {
                    bits[col * 3] = p.b;
                    bits[col * 3 + 1] = p.g;
                    bits[col * 3 + 2] = p.r;
                }
            } else {
                // Index 0 is black in both palettes, which suits transparent pixels. At 4 bits two
                // pixels share a byte, the left one in the high half.
                const int index = p.opaque ? Nearest(palette, p) : 0;
                if (bpp == 8)
                    bits[col] = static_cast<std::uint8_t>(index);
                else
                    bits[col / 2] |= static_cast<std::uint8_t>(col % 2 ? index : index << 4);
            }
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    // A set mask bit means transparent, and the leftmost pixel is the highest bit: column 10 sets
    // 0x20 in byte 1.
    for (int row = size - 1; row >= 0; --row) {
        std::vector<std::uint8_t> mask(maskRow, 0);
        for (int col = 0; col < size; ++col)
            if (!image[row * size + col].opaque)
                mask[col / 8] |= static_cast<std::uint8_t>(0x80 >> (col % 8));
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    struct Entry {
        int size, bpp;
        std::vector<std::uint8_t> data;
    };
    std::vector<Entry> entries;
    for (int size : {48, 32, 16}) {
        const std::vector<Pixel> image = Render(size);
        for (int bpp : {24, 8, 4})
            entries.push_back({size, bpp, EncodeImage(image, size, bpp)});
    }

    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(entries.size()));
    // Image data starts after the 6-byte header and 16 bytes per directory entry: nine entries put
    // the first image at 6 + 144 = 150.
    unsigned offset = 6 + 16 * static_cast<unsigned>(entries.size());
    for (const Entry& e : entries) {
        file.push_back(static_cast<std::uint8_t>(e.size));
        file.push_back(static_cast<std::uint8_t>(e.size));
        // The colour count is one byte and cannot hold 256, so 0 stands for 256 colours or more.
        file.push_back(e.bpp == 4 ? 16 : 0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, e.bpp);
        Put32(file, static_cast<unsigned>(e.data.size()));
        Put32(file, offset);
        offset += static_cast<unsigned>(e.data.size());
    }
    for (const Entry& e : entries)
        file.insert(file.end(), e.data.begin(), e.data.end());

    std::FILE* f = std::fopen(argv[1], "wb");
    bool written = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes before written in the condition so that the file is closed even after a short
    // write. Its result counts too, since buffered bytes may fail only when flushed.
    written = f && std::fclose(f) == 0 && written;
    if (!written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
