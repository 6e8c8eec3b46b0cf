#include "ui/EmbeddedResources.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "os/Resources.h"
#include "ui/Picture.h"

namespace plat::ui {
namespace {

struct Colour {
    double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t Pack(Colour c, double alpha = 1.0) {
    const auto channel = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return channel(alpha) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

constexpr Colour kWhite{1, 1, 1};

// A shape is the set of points it contains; pictures mix colours by how much
// of a pixel a shape covers (4 x 4 samples), which smooths its edges.
using Shape = std::function<bool(double x, double y)>;

double Coverage(const Shape& shape, int px, int py) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) inside += shape(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4) ? 1 : 0;
    return inside / 16.0;
}

Shape Disc(double cx, double cy, double radius) {
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; };
}

// A stroke with round ends from (ax, ay) to (bx, by).
Shape Bar(double ax, double ay, double bx, double by, double halfWidth) {
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) <= halfWidth;
    };
}

Shape Union(Shape a, Shape b) {
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}

// The icon: a rounded tile with a diagonal indigo-to-teal gradient bearing a
// white "G" made of an open ring and a bar.
std::vector<uint8_t> DrawIcon() {
    constexpr int kSize = 64;
    const Shape tile = [](double x, double y) {
        const double dx = std::max(std::abs(x - 32) - 18, 0.0), dy = std::max(std::abs(y - 32) - 18, 0.0);
        return std::hypot(dx, dy) <= 12;
    };
    const Shape ring = [](double x, double y) {
        const double r = std::hypot(x - 32, y - 32);
        // The ring is open on the right, above the bar.
        const bool gap = x > 32 && y < 32 && std::abs(y - 32) < (x - 32) * 1.2;
        return r >= 12 && r <= 19 && !gap;
    };
    const Shape glyph = Union(ring, Bar(33, 33.5, 47, 33.5, 3.5));
    return WriteDib(kSize, kSize, 32, {}, [&](int x, int y) {
        const Colour base = Mix({0.17, 0.18, 0.43}, {0.12, 0.65, 0.63}, (x + y) / (2.0 * kSize));
        return Pack(Mix(base, kWhite, Coverage(glyph, x, y)), Coverage(tile, x, y));
    });
}

// Information: a blue disc, lighter at the top, with a white "i". Eight bits:
// the palette runs from white to deep blue, and a pixel's index is its share
// of blue.
std::vector<uint8_t> DrawInformation() {
    constexpr int kSize = 64;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(Pack(Mix(kWhite, {0.12, 0.31, 0.6}, i / 255.0)));
    const Shape disc = Disc(32, 32, 29);
    const Shape glyph = Union(Disc(32, 18.5, 4.5), Bar(32, 28, 32, 47, 3.5));
    return WriteDib(kSize, kSize, 8, palette, [&](int x, int y) {
        const double blue = (0.45 + 0.55 * y / kSize) * Coverage(disc, x, y) * (1 - Coverage(glyph, x, y));
        return static_cast<uint32_t>(std::lround(blue * 255));
    });
}

// Warning: an amber triangle with a dark "!" on a white ground that turns
// faintly amber to the right.
std::vector<uint8_t> DrawWarning() {
    constexpr int kWidth = 120, kHeight = 70;
    const Shape triangle = [](double x, double y) {
        // Apex (60, 6), base from (24, 64) to (96, 64).
        return y <= 64 && y >= 6 && std::abs(x - 60) <= (y - 6) * 36 / 58;
    };
    const Shape mark = Union(Bar(60, 26, 60, 47, 3.5), Disc(60, 55, 3.5));
    return WriteDib(kWidth, kHeight, 24, {}, [&](int x, int y) {
        const Colour ground = Mix(kWhite, {1.0, 0.93, 0.8}, static_cast<double>(x) / kWidth);
        const Colour amber = Mix({0.98, 0.78, 0.25}, {0.9, 0.55, 0.12}, static_cast<double>(y) / kHeight);
        const Colour drawn = Mix(amber, {0.25, 0.18, 0.1}, Coverage(mark, x, y));
        return Pack(Mix(ground, drawn, Coverage(triangle, x, y)));
    });
}

// Error: a red disc, bright in the middle and deep at the rim, with a white
// cross.
std::vector<uint8_t> DrawError() {
    constexpr int kWidth = 70, kHeight = 68;
    constexpr double kCx = 35, kCy = 34, kRadius = 31;
    const Shape disc = Disc(kCx, kCy, kRadius);
    const Shape cross = Union(Bar(24, 23, 46, 45, 4.5), Bar(46, 23, 24, 45, 4.5));
    return WriteDib(kWidth, kHeight, 24, {}, [&](int x, int y) {
        const double rim = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) / kRadius;
        const Colour red = Mix({0.93, 0.3, 0.27}, {0.62, 0.08, 0.1}, std::min(rim, 1.0));
        return Pack(Mix(kWhite, Mix(red, kWhite, Coverage(cross, x, y)), Coverage(disc, x, y)));
    });
}

// How much of the pixel whose centre lies at the signed distance from an
// edge (negative inside) the shape covers: one sample, smoothed over a pixel.
// Cheaper than Coverage for the large picture, whose shapes give distances.
double EdgeCoverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

// The settings dialog's picture: a band running from indigo to teal, lit
// from the top, with a white wave across it, rings rising from the wave
// like bubbles and the icon's "G" at the left.
std::vector<uint8_t> DrawSettingsPicture() {
    constexpr int kWidth = 410, kHeight = 148;
    struct Ring {
        double x, y, radius;
    };
    constexpr Ring kBubbles[] = {{150, 48, 13}, {196, 30, 8},  {242, 56, 17},
                                 {300, 26, 10}, {352, 50, 21}, {386, 18, 6}};
    const Shape glyph = [](double x, double y) {
        const double r = std::hypot(x - 64, y - 62);
        const bool gap = x > 64 && y < 62 && std::abs(y - 62) < (x - 64) * 1.2;
        return (r >= 24 && r <= 38 && !gap) || (y >= 55 && y <= 69 && x >= 66 && x <= 94);
    };
    std::vector<double> waveAt(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const double cx = x + 0.5;
        waveAt[static_cast<size_t>(x)] = 92 + 18 * std::sin(cx / 38.0) + 6 * std::sin(cx / 11.0 + 1.3);
    }
    return WriteBmpFile(kWidth, kHeight, 24, {}, [&](int x, int y) {
        const double cx = x + 0.5, cy = y + 0.5, wave = waveAt[static_cast<size_t>(x)];
        const Colour band = Mix({0.17, 0.18, 0.43}, {0.12, 0.65, 0.63}, static_cast<double>(x) / kWidth);
        const Colour lit = Mix(Mix(band, kWhite, 0.25), band, static_cast<double>(y) / kHeight);
        const Colour water = Mix(lit, {0.05, 0.1, 0.25}, 0.45 * EdgeCoverage(wave - cy));
        double bubbles = 0;
        for (const Ring& ring : kBubbles)
            bubbles = std::max(bubbles, EdgeCoverage(std::abs(std::hypot(cx - ring.x, cy - ring.y) - ring.radius) - 1.6));
        // The "G" lies within (26, 24) to (102, 100).
        const double letter = x >= 25 && x <= 102 && y >= 23 && y <= 100 ? Coverage(glyph, x, y) : 0;
        const double white = std::max({EdgeCoverage(std::abs(cy - wave) - 2.2), letter, 0.8 * bubbles});
        return Pack(Mix(water, kWhite, white));
    });
}

// The signed distance from the rectangle's edge (negative inside).
double RectangleDistance(double x, double y, double left, double top, double right, double bottom) {
    return std::max({left - x, x - right, top - y, y - bottom});
}

// The loading screen's background, stretched over the screen: the settings
// picture's band from indigo to teal, lit from the top, with the "G" and a
// wave, and near the bottom a dark trough in a white frame where the
// progress bar grows (from 7.3 % to 91.8 % of the width, 90.1 % to 94.4 % of
// the height).
std::vector<uint8_t> DrawLoaderPicture() {
    constexpr int kWidth = 320, kHeight = 200;
    const Shape glyph = [](double x, double y) {
        const double r = std::hypot(x - 160, y - 70);
        const bool gap = x > 160 && y < 70 && std::abs(y - 70) < (x - 160) * 1.2;
        return (r >= 22 && r <= 34 && !gap) || (y >= 64 && y <= 76 && x >= 162 && x <= 188);
    };
    std::vector<double> waveAt(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const double cx = x + 0.5;
        waveAt[static_cast<size_t>(x)] = 128 + 10 * std::sin(cx / 30.0) + 4 * std::sin(cx / 9.0 + 0.7);
    }
    return WriteBmpFile(kWidth, kHeight, 24, {}, [&](int x, int y) {
        const double cx = x + 0.5, cy = y + 0.5, wave = waveAt[static_cast<size_t>(x)];
        const Colour band = Mix({0.17, 0.18, 0.43}, {0.12, 0.65, 0.63}, static_cast<double>(x) / kWidth);
        const Colour lit = Mix(Mix(band, kWhite, 0.25), band, static_cast<double>(y) / kHeight);
        const Colour water = Mix(lit, {0.05, 0.1, 0.25}, 0.45 * EdgeCoverage(wave - cy));
        // The "G" lies within (126, 36) to (194, 104).
        const double letter = x >= 125 && x <= 194 && y >= 35 && y <= 104 ? Coverage(glyph, x, y) : 0;
        const double outer = EdgeCoverage(RectangleDistance(cx, cy, 20.5, 177.5, 296.5, 191.5));
        const double trough = EdgeCoverage(RectangleDistance(cx, cy, 22, 179, 295, 190));
        const double white = std::max({EdgeCoverage(std::abs(cy - wave) - 1.6), letter, 0.9 * (outer - trough)});
        return Pack(Mix(Mix(water, kWhite, white), {0.03, 0.04, 0.1}, trough));
    });
}

// A picture, drawn when it is first asked for; the resource points into it
// for the program's life.
template <std::vector<uint8_t> (*Draw)()>
os::ResourceData Drawn() {
    static const std::vector<uint8_t> s_picture = Draw();
    return {s_picture.data(), s_picture.size()};
}

void Register(WORD id, const char* type, os::ResourceData (*picture)()) {
    os::RegisterResource(std::to_string(id), type, picture);
}

}  // namespace

void RegisterEmbeddedResources() {
    Register(kProgramIconId, "ICON", &Drawn<DrawIcon>);
    Register(kInformationBitmapId, "BITMAP", &Drawn<DrawInformation>);
    Register(kWarningBitmapId, "BITMAP", &Drawn<DrawWarning>);
    Register(kErrorBitmapId, "BITMAP", &Drawn<DrawError>);
    Register(kSettingsPictureId, "IMAGE", &Drawn<DrawSettingsPicture>);
    Register(kLoaderPictureId, "IMAGE", &Drawn<DrawLoaderPicture>);
}

}  // namespace plat::ui
