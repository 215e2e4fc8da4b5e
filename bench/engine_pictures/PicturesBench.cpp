// One run, ours beside libpng on the same files: decode of libpng-written
// pictures (1024 x 1024 RGBA, 1024 x 768 RGB) and encode of a 1024 x 768
// capture (libpng with Sub at level 1 and at its default level), as MB/s of
// picture bytes and ratios; then CPU per quad, batched and drawn at once, on
// the recording back end, and, when a display is there, frames per second of
// 2,000 quads with the OpenGL calls of a frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "png/PngPeer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Best time of `repeats` runs, in seconds.
double Best(int repeats, const std::function<void()>& run) {
    // Starts above any real run time, so the first run always replaces it. The least time is kept
    // because other work on the machine can only lengthen a run.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A photograph-like picture: smooth shading with a little noise.
Bytes Shading(int width, int height, int channels) {
    Bytes rows(size_t(width) * height * channels);
    uint32_t s = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                s = s * 1664525u + 1013904223u;
                // Each channel has its own wave length through c + 1. The wave stays within 38 to
                // 218, and the top three bits of s add 0 to 7, so the sum reaches at most 225 and
                // the clamp is never needed with these numbers.
                double v = 128 + 90 * std::sin((x * (c + 1) + y * 2) / 97.0) + double(s >> 29);
                rows[(size_t(y) * width + x) * channels + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    return rows;
}

void LibpngDecode(const Bytes& file, Bytes& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    pngpeer::Source source{&file, 0};
    // libpng reports an error by jumping back here, where setjmp then returns nonzero. The read
    // structures are freed on this path as well as at the normal end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &source, pngpeer::ReadData);
    png_read_info(png, info);
    // Four bytes per pixel out, as ours gives.
    png_set_filler(png, 255, PNG_FILLER_AFTER);
    // Must follow the filler setting and precede the reading of rows, since it brings the row
    // layout in info up to date with the four-byte pixels.
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out.resize(size_t(w) * h * 4);
    std::vector<png_bytep> rows(h);
    // libpng takes one pointer per row; they all point into out, so the picture lands there
    // without a further copy.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

bool LibpngEncode(const char* path, const Bytes& rgba, int width, int height, int level) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The file is declared RGB with three channels, although the rows handed over below have four
    // bytes a pixel.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Allows Sub alone, so libpng does not try other filters row by row and both encoders do the
    // same filtering.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // The capture's fourth byte is dropped, as ours drops it.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + size_t(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose writes out what is still buffered, so a full disk may show only here; its result is
    // therefore part of the return value.
    return std::fclose(file) == 0;
}

long FileSize(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void Codecs() {
    std::printf("PNG decode (MB/s of decoded RGBA; ours / libpng)\n");
    struct Case {
        const char* name;
        int width, height, colourType, channels;
    };
    const Case cases[] = {{"1024x1024 RGBA", 1024, 1024, PNG_COLOR_TYPE_RGBA, 4},
                          {"1024x768 RGB", 1024, 768, PNG_COLOR_TYPE_RGB, 3}};
    for (const Case& c : cases) {
        pngpeer::WriteOptions options;
        options.colourType = c.colourType;
        // Written once, outside the timers, so both decoders read the very same bytes.
        Bytes file = pngpeer::Write(c.width, c.height, Shading(c.width, c.height, c.channels), options);
        // Four bytes a pixel even for the RGB file, since both decoders give RGBA: 1024 x 768
        // counts as 3.15 MB.
        const double megabytes = double(c.width) * c.height * 4 / 1e6;
        Bytes peerOut;
        double ours = Best(7, [&] {
            CImage image;
            DecodePNG(file.data(), file.size(), image, 0);
            // The decoded pixels belong to the caller, so each run frees its own inside the timed
            // part.
            delete[] image.pixels;
        });
        double peer = Best(7, [&] { LibpngDecode(file, peerOut); });
        // Time of libpng over ours, so a ratio above 1 means ours is faster.
        std::printf("  %-16s file %7zu bytes  ours %7.1f  libpng %7.1f  ratio %.2f\n", c.name, file.size(),
                    megabytes / ours, megabytes / peer, peer / ours);
    }

    std::printf("PNG encode of a 1024x768 capture (MB/s of RGBA in; size ratio ours / libpng)\n");
    const int w = 1024, h = 768;
    Bytes capture = Shading(w, h, 4);
    CImage image;
    // The image only borrows capture's memory. It must not be deleted as in the decode loop, and
    // capture has to outlive the image.
    image.pixels = capture.data();
    image.width = w;
    image.height = h;
    // /dev/shm is held in memory on Linux, which keeps disk speed out of the encode times; /tmp is
    // used when it cannot be written.
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string oursPath = folder + "/bench-ours.png", peerPath = folder + "/bench-libpng.png";
    const double megabytes = double(w) * h * 4 / 1e6;
    double ours = Best(5, [&] { WritePNG(oursPath.c_str(), image, 1); });
    const long oursSize = FileSize(oursPath.c_str());
    std::printf("  ours (Sub)         %7.1f MB/s  %8ld bytes\n", megabytes / ours, oursSize);
    for (int level : {1, Z_DEFAULT_COMPRESSION}) {
        // libpng is given the masked picture, as ours writes it.
        Bytes masked = capture;
        // Keeps the top 5, 6 and 5 bits of the first three bytes: 205 becomes 200 in the first and
        // 204 in the second. The fourth byte is left alone, as LibpngEncode drops it. The masking
        // is done before the timer starts.
        for (size_t i = 0; i < masked.size(); i += 4)
            masked[i] &= 0xF8, masked[i + 1] &= 0xFC, masked[i + 2] &= 0xF8;
        double peer = Best(5, [&] { LibpngEncode(peerPath.c_str(), masked, w, h, level); });
        const long peerSize = FileSize(peerPath.c_str());
        std::printf("  libpng Sub %-7s %7.1f MB/s  %8ld bytes  speed ratio %.2f  size ratio %.2f\n",
                    level == 1 ? "level 1" : "default", megabytes / peer, peerSize, peer / ours,
                    double(oursSize) / double(peerSize));
    }
    std::remove(oursPath.c_str());
    std::remove(peerPath.c_str());
}

// ns of CPU per quad, queued 256 to a draw or drawn one by one.
void QuadsRecorded() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = false;
    {
        // The block ends the renderer's life before the profile is reset and SDL is shut down
        // below.
        CRenderer renderer;
        if (!renderer.InitWindowed(800, 600, 3)) return;
        std::printf("Quads on the recording back end (ns of CPU per quad)\n");
        double perQuad[2];
        for (int batched = 0; batched < 2; ++batched) {
            // State 27 is what turns batching on. The loop counter is its value and also the index
            // into perQuad, so entry 0 is the unbatched time.
            renderer.SetState(27, batched);
            const int quads = 200000;
            // Beginning and ending the scene are timed as well, with their cost spread over the
            // 200,000 quads. A best time of 0.01 s would give 50 ns a quad.
            double t = Best(5, [&] {
                renderer.BeginScene();
                for (int i = 0; i < quads; ++i)
                    renderer.DrawQuad(float(i % 700), float(i % 500), 16, 16, 0, 0, 1, 1, 1, 1, 1);
                renderer.EndFrame();
            });
            perQuad[batched] = t / quads * 1e9;
        }
        std::printf("  unbatched %7.1f  batched %7.1f  ratio %.2f\n", perQuad[0], perQuad[1], perQuad[0] / perQuad[1]);
        renderer.ReleaseVideo();
    }
    // Takes back the recording settings, so that QuadsOnScreen makes its device from a fresh
    // profile.
    D3D8ResetProfile();
    SDL_Quit();
}

void QuadsOnScreen() {
    if (!std::getenv("DISPLAY")) {
        std::printf("Quads under X: no display\n");
        return;
    }
    // The 1 overwrites the dummy driver that QuadsRecorded left in the environment; with 0 the old
    // value would stay.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    {
        CRenderer renderer;
        if (!renderer.InitWindowed(1024, 768, 3)) return;
        // 64 x 64 pixels of four bytes, all 200, so every quad shows the same flat colour.
        std::vector<uint8_t> pixels(64 * 64 * 4, 200);
        const int texture = renderer.CreateTexture(64, pixels.data(), 64, 0);
        std::printf("2,000 quads a frame under X (OpenGL)\n");
        for (int batched = 0; batched < 2; ++batched) {
            renderer.SetState(27, batched);
            int frames = 0;
            const unsigned long callsBefore = D3D8GetCounters(renderer.device).glCalls;
            auto start = Clock::now();
            double seconds = 0;
            while (seconds < 2.0) {
                if (renderer.BeginScene()) {
                    renderer.ClearFrame();
                    renderer.SetTexture(texture);
                    // Sixty quads a row at steps of 17 by 22. The last column ends at 59 * 17 + 16
                    // = 1019 and the last row at 33 * 22 + 20 = 746, so all 2,000 fit in 1024 x
                    // 768 without overlapping.
                    for (int i = 0; i < 2000; ++i)
                        renderer.DrawQuad(float(i % 60) * 17, float(i / 60) * 22, 16, 20, 0, 0, 1, 1, 1, 1, 1);
                    renderer.EndFrame();
                    renderer.Present();
                    ++frames;
                }
                // Read outside the if, so the loop still ends after two seconds when BeginScene
                // keeps failing.
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
            const unsigned long calls = D3D8GetCounters(renderer.device).glCalls - callsBefore;
            // The max guards the calls-a-frame division when no frame was drawn.
            std::printf("  %-9s %6.1f frames/s  %7.0f OpenGL calls a frame\n", batched ? "batched" : "unbatched",
                        frames / seconds, double(calls) / std::max(frames, 1));
        }
        renderer.ReleaseVideo();
    }
    SDL_Quit();
}

} // namespace

int main() {
    Codecs();
    // Has to run before QuadsOnScreen, which replaces the driver setting made here.
    QuadsRecorded();
    QuadsOnScreen();
    return 0;
}
