// The asset generator's costs: one whole run, and our PNG writer beside
// libpng at its default level on the same pictures (the game's own), as size
// and time ratios. Not run by CI.
//
//   bench_assets [REPEATS]
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/assets/Generator.h"
#include "tools/assets/Pictures.h"
#include "tools/assets/PngWriter.h"
#include "tools/assets/Sources.h"
#include "tools/assets/TableScene.h"

namespace {

// Times one complete generator run into a temporary folder, then gathers the generator's pictures
// in memory and encodes each with both PNG encoders. Sizes and times add up over all the pictures,
// so the printed ratios compare totals and large pictures weigh most. The libpng side writes
// through a callback into a vector, so neither encoder's timed loop asks for an output file.
double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// libpng hands over its output in pieces; the io pointer is the vector given to png_set_write_fn,
// and each piece goes at its end.
void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// libpng with its defaults: zlib's default level, adaptive filters.
std::vector<uint8_t> EncodeWithLibpng(const std::vector<uint8_t>& pixels, int w, int h, int channels) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, which frees both structs and gives an empty
    // result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at 100 pixels and 3 channels, row 2 starts at byte 600. The
    // cast comes first so that the whole product is computed as size_t.
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * w * channels));
    // Flushes the remaining compressed data and writes the end chunk; out is not a complete PNG
    // before this.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    // atoi gives 0 for text that is not a number, so that also means one repeat. With none, no
    // size would be measured.
    if (repeats < 1) repeats = 1;

    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/bench-assets-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!GenerateAssets(MELVORN_SOURCE_DIR, std::string(folder) + "/run", std::string(folder) + "/icon",
                        error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Read before the clean-up, so that deleting the files is not counted.
    double run = Seconds(start);
    std::printf("generator run: %.2f s\n", run);
    std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) return 1;

    std::vector<CardName> cards = {{0, 1, "a"}, {1, 5, "b"}, {2, 6, "c"}, {3, 8, "d"}};
    std::vector<Picture> pictures = TexturePictures();
    for (Picture& p : CardPictures(cards))
        pictures.push_back(std::move(p));
    for (Picture& p : LogoPictures())
        pictures.push_back(std::move(p));
    for (Picture& p : TableScenePictures())
        pictures.push_back(std::move(p));

    double oursTime = 0, theirsTime = 0;
    size_t oursBytes = 0, theirsBytes = 0, raw = 0;
    for (const Picture& p : pictures) {
        // Must agree with the buffer chosen next, since the encoders derive the row length from
        // it.
        int channels = p.alpha ? 4 : 3;
        std::vector<uint8_t> pixels = p.alpha ? p.canvas.Rgba8() : p.canvas.Rgb8();
        raw += pixels.size();
        size_t ours = 0, theirs = 0;
        auto t0 = std::chrono::steady_clock::now();
        // Only the last size is kept while the time covers every repeat: 5 repeats of 10 ms add 50
        // ms, but the bytes count once.
        for (int r = 0; r < repeats; ++r)
            ours = EncodePng(pixels.data(), p.canvas.Width(), p.canvas.Height(), channels).size();
        oursTime += Seconds(t0);
        auto t1 = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; ++r)
            theirs = EncodeWithLibpng(pixels, p.canvas.Width(), p.canvas.Height(), channels).size();
        theirsTime += Seconds(t1);
        oursBytes += ours;
        theirsBytes += theirs;
    }
    std::printf("pictures: %zu, %.1f MB of pixels, %d repeats\n", pictures.size(), raw / 1e6, repeats);
    // The cast keeps the fraction: 1200 against 1000 bytes gives 1.20, where integer division
    // would give 1.
    std::printf("size: ours %zu bytes, libpng %zu bytes, ratio %.2f (goal <= 1.5)\n", oursBytes, theirsBytes,
                static_cast<double>(oursBytes) / theirsBytes);
    // Both times hold the same number of repeats, so it cancels out of the ratio. The goals are
    // only printed: missing one does not change the exit code.
    std::printf("time: ours %.3f s, libpng %.3f s, ratio %.2f (goal <= 2)\n", oursTime, theirsTime,
                oursTime / theirsTime);
    return 0;
}
