// The recording back end: draws nothing, so that the engine can be tested
// without a display. Clears still fill the target's memory, which captures
// read back.
#include <algorithm>

#include "D3D8Device.h"

namespace d3d8 {
namespace {

// Turns back end commands into no work at all except Clear, which writes straight into the colour
// target's memory. Clear packs the colour once, clips each rectangle to both the viewport and the
// surface, and fills what is left row by row. It then raises the surface's generation, which marks
// the pixels as changed.
class RecordingBackEnd final : public BackEnd {
  public:
    bool Open(SurfaceImpl*, SurfaceImpl*) override { return true; }
    void Close() override {}
    void Clear(const ClearCommand& c) override {
        if (!(c.flags & D3DCLEAR_TARGET) || !c.colourTarget) return;
        SurfaceImpl* s = c.colourTarget;
        const UINT bpp = DescribeFormat(s->format).bytesPerPixel;
        // With no byte size per pixel there is nothing to address. The copies below read this many
        // bytes from the four-byte pixel buffer.
        if (bpp == 0) return;
        BYTE pixel[4];
        PackColour(s->format, c.colour, pixel);
        const LONG vx0 = static_cast<LONG>(c.viewport.X), vy0 = static_cast<LONG>(c.viewport.Y);
        const LONG vx1 = vx0 + static_cast<LONG>(c.viewport.Width);
        const LONG vy1 = vy0 + static_cast<LONG>(c.viewport.Height);
        const D3DRECT whole{vx0, vy0, vx1, vy1};
        // Without a rectangle list the loop runs once, over the whole viewport.
        const DWORD count = c.count ? c.count : 1;
        for (DWORD r = 0; r < count; ++r) {
            const D3DRECT& rect = c.count ? c.rects[r] : whole;
            // With a viewport from 10 to 110, a surface 64 wide and a rectangle from 0 to 200, x0
            // is 10 and x1 is 64.
            const LONG x0 = std::max<LONG>({rect.x1, vx0, 0}), y0 = std::max<LONG>({rect.y1, vy0, 0});
            const LONG x1 = std::min<LONG>({rect.x2, vx1, static_cast<LONG>(s->width)});
            const LONG y1 = std::min<LONG>({rect.y2, vy1, static_cast<LONG>(s->height)});
            // Empty, inverted or fully clipped rectangles end here, before any pointer is formed
            // from them.
            if (x0 >= x1 || y0 >= y1) continue;
            // One row is filled pixel by pixel, the others are copies of it.
            BYTE* first = s->pixels.data() + static_cast<size_t>(y0) * s->pitch + x0 * bpp;
            for (LONG x = x0; x < x1; ++x)
                std::copy(pixel, pixel + bpp, first + (x - x0) * bpp);
            const size_t bytes = static_cast<size_t>(x1 - x0) * bpp;
            for (LONG y = y0 + 1; y < y1; ++y) {
                std::copy(first, first + bytes,
                          s->pixels.data() + static_cast<size_t>(y) * s->pitch + x0 * bpp);
            }
        }
        ++s->generation;
    }
    void Draw(const DrawCommand&) override {}
    void Present(SurfaceImpl*) override {}
    void ReadPixels(SurfaceImpl*) override {}
    void ForgetSurface(SurfaceImpl*) override {}
    void ForgetTexture(TextureImpl*) override {}
};

} // namespace

std::unique_ptr<BackEnd> MakeRecordingBackEnd() {
    return std::make_unique<RecordingBackEnd>();
}

} // namespace d3d8
