/*
 * Draws shapes by sampling a distance function at pixel centres and turning the result into
 * coverage. The shape functions return closures that can be nested, as OutlineOf does, and Fill
 * passes each covered pixel's paint to Blend, which also serves Draw. Pixels stay in float through
 * every operation and are rounded only on export by Rgba8 or Rgb8, so repeated blending does not
 * pile up 8-bit rounding errors.
 */
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Clamping comes before the conversion, so an overshoot saturates instead of wrapping. A value of
// 0.5 becomes 127.5 and rounds to 128.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

// Distance from p to the segment a-b.
float SegmentDistance(Point p, Point a, Point b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float len2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, 0 at a and 1 at b. A segment of zero length
    // would divide by zero, so it counts as the point a. From (0, 0) to (10, 0), the point (13, 4)
    // gives 1.3, is clamped to 1 and lies 5 away.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

// Alpha is mixed like the colours. t is not clamped, so values outside 0..1 extrapolate.
Rgba MixColour(const Rgba& x, const Rgba& y, float t) {
    return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba Hex(uint32_t rgb, float alpha) {
    return Rgba{((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

Distance CircleShape(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Distance EllipseShape(float cx, float cy, float rx, float ry) {
    // A scaled circle: exact on the axes and close enough elsewhere for one
    // pixel of anti-aliasing.
    float scale = std::min(rx, ry);
    return [=](float x, float y) {
        float u = (x - cx) / rx, v = (y - cy) / ry;
        return (std::sqrt(u * u + v * v) - 1.0f) * scale;
    };
}

Distance RoundRectShape(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Half sizes of the inner box left after taking the radius off each side; the radius should
    // not exceed half the shorter side. For a 20 by 10 box with radius 2 they are 8 and 3, and the
    // centre gets -3 - 2 = -5, its distance to the nearest edge.
    float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Distance PolygonShape(std::vector<Point> points) {
    return [points](float x, float y) {
        Point p{x, y};
        float best = 1e30f;
        bool inside = false;
        size_t n = points.size();
        // j trails i by one and starts at the last point, which closes the polygon. With no points
        // the loop never runs and everything is far outside.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            best = std::min(best, SegmentDistance(p, a, b));
            // The uneven comparison counts a vertex shared by two edges only once and skips
            // horizontal edges, so the division never has a zero divisor.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside ? -best : best;
    };
}

Distance OutlineOf(Distance shape, float width) {
    return [shape, width](float x, float y) { return std::fabs(shape(x, y)) - width / 2; };
}

uint64_t SeededRandom::Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float SeededRandom::Unit() {
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and never
    // rounds up to 1.
    return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
}

Canvas::Canvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

// Neither At nor Set checks its coordinates; only Blend drops pixels outside the canvas.
Rgba Canvas::At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * width + x];
}

void Canvas::Set(int x, int y, const Rgba& c) {
    pixels[static_cast<size_t>(y) * width + x] = c;
}

void Canvas::Blend(int x, int y, const Rgba& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    Rgba& d = pixels[static_cast<size_t>(y) * width + x];
    float sa = Clamp01(c.a * coverage);
    // Leaving here also keeps outA above zero for the divisions below. White at coverage 0.5 over
    // opaque black gives sa 0.5, da 0.5, alpha 1 and grey 0.5.
    if (sa <= 0) return;
    float da = d.a * (1 - sa);
    float outA = sa + da;
    d.r = (c.r * sa + d.r * da) / outA;
    d.g = (c.g * sa + d.g * da) / outA;
    d.b = (c.b * sa + d.b * da) / outA;
    d.a = outA;
}

void Canvas::Fill(const Distance& shape, const Paint& paint, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // A centre right on the edge is half covered; from half a pixel outside coverage is 0,
            // and from half a pixel inside it is 1.
            float coverage = Clamp01(0.5f - shape(fx, fy));
            if (coverage > 0) Blend(x, y, paint(fx, fy), coverage);
        }
    }
}

void Canvas::Fill(const Distance& shape, const Rgba& colour) {
    Fill(
        shape, [colour](float, float) { return colour; }, 0, 0, width, height);
}

void Canvas::VerticalGradient(const Rgba& top, const Rgba& bottom) {
    for (int y = 0; y < height; ++y) {
        // Dividing by height - 1 makes the last row exactly the bottom colour. A single row takes
        // the top colour.
        Rgba c = MixColour(top, bottom, height > 1 ? static_cast<float>(y) / (height - 1) : 0);
        for (int x = 0; x < width; ++x)
            Set(x, y, c);
    }
}

void Canvas::AddNoise(uint64_t seed, float amplitude, float cell) {
    // Each pixel reads the lattice point after its own cell as well, so the grid must reach past
    // the last cell. Width 10 with cell 4 gives 5 columns, and pixel 9 uses columns 2 and 3.
    int cols = static_cast<int>(std::ceil(width / cell)) + 2;
    int rows = static_cast<int>(std::ceil(height / cell)) + 2;
    SeededRandom random(seed);
    std::vector<float> lattice(static_cast<size_t>(cols) * rows);
    for (float& v : lattice)
        v = random.Signed();
    auto at = [&](int cx, int cy) { return lattice[static_cast<size_t>(cy) * cols + cx]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float fx = x / cell, fy = y / cell;
            int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
            float tx = fx - cx, ty = fy - cy;
            // Eases the weights so that the slope is zero at the lattice lines, which hides the
            // cell borders. A weight of 0.25 becomes about 0.156.
            tx = tx * tx * (3 - 2 * tx);
            ty = ty * ty * (3 - 2 * ty);
            float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * tx;
            float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * tx;
            float n = (top + (bottom - top) * ty) * amplitude;
            Rgba& p = pixels[static_cast<size_t>(y) * width + x];
            // One value shifts all three channels, so the noise changes brightness; alpha stays as
            // it was.
            p.r = Clamp01(p.r + n);
            p.g = Clamp01(p.g + n);
            p.b = Clamp01(p.b + n);
        }
    }
}

Canvas Canvas::Resampled(int newWidth, int newHeight) const {
    Canvas out(newWidth, newHeight);
    double sx = static_cast<double>(width) / newWidth, sy = static_cast<double>(height) / newHeight;
    for (int y = 0; y < newHeight; ++y) {
        double ya = y * sy, yb = (y + 1) * sy;
        for (int x = 0; x < newWidth; ++x) {
            double xa = x * sx, xb = (x + 1) * sx;
            double r = 0, g = 0, b = 0, a = 0, area = 0;
            // Visits the source pixels that overlap the target pixel, each weighted by the shared
            // area. Going from 3 to 2 columns, the first target spans 0 to 1.5 and takes column 0
            // with weight 1 and column 1 with weight 0.5.
            for (int iy = static_cast<int>(ya); iy < height && iy < yb; ++iy) {
                double wy = std::min<double>(iy + 1, yb) - std::max<double>(iy, ya);
                for (int ix = static_cast<int>(xa); ix < width && ix < xb; ++ix) {
                    double w = wy * (std::min<double>(ix + 1, xb) - std::max<double>(ix, xa));
                    if (w <= 0) continue;
                    const Rgba& p = At(ix, iy);
                    r += p.r * p.a * w;
                    g += p.g * p.a * w;
                    b += p.b * p.a * w;
                    a += p.a * w;
                    area += w;
                }
            }
            Rgba c{0, 0, 0, 0};
            // Colour is divided by the summed alpha and alpha by the area. A fully transparent
            // block has no alpha to divide by and stays transparent black.
            if (a > 0)
                c = Rgba{static_cast<float>(r / a), static_cast<float>(g / a), static_cast<float>(b / a),
                         static_cast<float>(a / area)};
            out.Set(x, y, c);
        }
    }
    return out;
}

Canvas Canvas::Rotated180() const {
    Canvas out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.Set(width - 1 - x, height - 1 - y, At(x, y));
    return out;
}

void Canvas::Draw(const Canvas& other, int x, int y) {
    for (int j = 0; j < other.height; ++j)
        for (int i = 0; i < other.width; ++i) {
            const Rgba& p = other.At(i, j);
            // Blend clips, so x and y may be negative or run past the edge.
            Blend(x + i, y + j, p, 1.0f);
        }
}

std::vector<uint8_t> Canvas::Rgba8() const {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 4);
    for (const Rgba& p : pixels) {
        out.push_back(Byte(p.r));
        out.push_back(Byte(p.g));
        out.push_back(Byte(p.b));
        out.push_back(Byte(p.a));
    }
    return out;
}

std::vector<uint8_t> Canvas::Rgb8() const {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 3);
    for (const Rgba& p : pixels) {
        // Opaque pictures: whatever is left transparent shows as black.
        out.push_back(Byte(p.r * p.a));
        out.push_back(Byte(p.g * p.a));
        out.push_back(Byte(p.b * p.a));
    }
    return out;
}
