#pragma once
// The asset generator's 2D rasteriser: a float RGBA picture with anti-aliased
// shapes given by signed distances, gradients, seeded noise and resampling.
// Colours are straight (not premultiplied) and 0..1; row 0 is the top row.
#include <cstdint>
#include <functional>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba MixColour(const Rgba& x, const Rgba& y, float t);
// An opaque colour from 0xRRGGBB.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);

struct Point {
    float x, y;
};

// Signed distance of (x, y) to a shape: negative inside, in pixels.
using Distance = std::function<float(float x, float y)>;
// The paint of a shape at (x, y).
using Paint = std::function<Rgba(float x, float y)>;

Distance CircleShape(float cx, float cy, float radius);
Distance EllipseShape(float cx, float cy, float rx, float ry);
Distance RoundRectShape(float x0, float y0, float x1, float y1, float radius);
// A closed polygon (even-odd inside rule).
Distance PolygonShape(std::vector<Point> points);
// A band of the given width around a shape's edge.
Distance OutlineOf(Distance shape, float width);

// Small deterministic generator (splitmix64), so that every run draws the
// same pictures.
class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed) : state(seed) {}
    uint64_t Next();
    // Uniform in [0, 1).
    float Unit();
    // Uniform in [-1, 1).
    float Signed() { return Unit() * 2.0f - 1.0f; }

  private:
    uint64_t state;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgba fill = Rgba{0, 0, 0, 0});

    int Width() const { return width; }
    int Height() const { return height; }
    Rgba At(int x, int y) const;
    void Set(int x, int y, const Rgba& c);
    // Source-over blend of c with coverage in 0..1.
    void Blend(int x, int y, const Rgba& c, float coverage);

    // Fills a shape, anti-aliased over one pixel of its edge. The box limits
    // the pixels looked at (x0, y0 inclusive, x1, y1 exclusive).
    void Fill(const Distance& shape, const Paint& paint, int x0, int y0, int x1, int y1);
    void Fill(const Distance& shape, const Rgba& colour);

    // Every pixel set to a vertical gradient from the top to the bottom colour.
    void VerticalGradient(const Rgba& top, const Rgba& bottom);
    // Adds value noise of the given amplitude (0..1) to the colour channels,
    // cells of the given size in pixels.
    void AddNoise(uint64_t seed, float amplitude, float cell);

    // Area-averaged resampling to another size (straight colours are averaged
    // weighted by alpha, so transparent pixels do not darken edges).
    Canvas Resampled(int newWidth, int newHeight) const;
    // Turned by 180 degrees.
    Canvas Rotated180() const;
    // Draws another canvas over this one at (x, y), source-over.
    void Draw(const Canvas& other, int x, int y);

    // 8-bit pixels, 4 bytes (R, G, B, A) or 3 bytes (R, G, B) each, rounded.
    std::vector<uint8_t> Rgba8() const;
    std::vector<uint8_t> Rgb8() const;

  private:
    int width, height;
    std::vector<Rgba> pixels;
};
