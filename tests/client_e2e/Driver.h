#pragma once
// The driver of Melvorn as a person uses it, under Xvfb: each run in a
// private copy of the runtime folder at 800 x 600, driven with xdotool and
// read back with XGetImage. Every wait is bounded; the last picture of a
// failed run is kept in the test's temporary folder.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/Socket.h"
#include "tests/client/ProgramRun.h"
#include "tools/testclient/WireClient.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers
// above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
using namespace program_run;
constexpr int kWidth = 800, kHeight = 600;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
    // The mean colour of a box.
    void Mean(int x0, int y0, int bw, int bh, double out[3]) const {
        out[0] = out[1] = out[2] = 0;
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x)
                for (int c = 0; c < 3; ++c)
                    out[c] += At(x, y)[c];
        for (int c = 0; c < 3; ++c)
            out[c] /= double(bw) * bh;
    }
};

inline Picture ReadPng(const std::string& file) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return Picture();
    p.w = int(image.width);
    p.h = int(image.height);
    return p;
}

// The colours of a picture file's opaque pixels, as RGB triples.
inline std::vector<uint8_t> OpaqueColours(const std::string& file) {
    std::vector<uint8_t> out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 255) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

inline void WritePng(const std::string& file, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.w);
    image.height = png_uint_32(p.h);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, file.c_str(), 0, p.rgb.data(), 0, nullptr);
}

// The private runtime folder and the program running in it.
class Program {
  public:
    Program() {
        char pattern[] = "/tmp/melvorn-e2e-XXXXXX";
        folder = mkdtemp(pattern);
        std::string run = MELVORN_RUN_DIR;
        std::system(("cp -r '" + run + "/Melvorn' '" + run + "/server' '" + run + "/game.ini' '" + run +
                     "/server_listscripts_fr.txt' '" + run + "/games' '" + run + "/data' '" + folder + "/'")
                        .c_str());
        std::ofstream(folder + "/config.ini")
            << "[Game]\nWidth=800\nHeight=600\nFullScreen=0\nMusic=1\nSound=1\n"
               "ShowBestMove=1\nSpeedCard=10\nContrat=1000\n"
               "BackCard=BackCard.png\nCardClassic=default\nCardTarot=default\n";
        display = XOpenDisplay(nullptr);
        // The program may make its window anew: a request about the old one
        // fails, and the next search finds the new one.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Program() {
        if (Alive(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (Alive(serverPid)) kill(serverPid, SIGKILL);
        if (display) XCloseDisplay(display);
        if (!testing::Test::HasFailure()) std::system(("rm -rf '" + folder + "'").c_str());
    }
    void Start() {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            FILE* log = std::fopen("melvorn.log", "w");
            if (log) {
                dup2(fileno(log), 1);
                dup2(fileno(log), 2);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl("./Melvorn", "./Melvorn", "-windowed", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The exit code, or -1 when it did not end within the time.
    int Wait(double seconds) { return WaitForExit(pid, seconds); }
    std::string WaitForWindow(double seconds) {
        std::string id = FindProgramWindow(seconds);
        if (!id.empty()) window = id;
        return id;
    }
    int WaitForServer(double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                                   "/children");
            int child = 0;
            if (children >> child) return serverPid = child;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The window's pixels as the X server shows them.
    Picture Grab() {
        Picture p;
        if (!display || WaitForWindow(2).empty()) return p;
        Window w = Window(std::stoul(window));
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, w, &attributes)) return p;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(kWidth),
                                  unsigned(kHeight), AllPlanes, ZPixmap);
        if (!image) return p;
        p.w = kWidth;
        p.h = kHeight;
        p.rgb.resize(size_t(kWidth) * kHeight * 3);
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                unsigned long v = XGetPixel(image, col, row);
                uint8_t* o = &p.rgb[(size_t(row) * kWidth + col) * 3];
                o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
            }
        XDestroyImage(image);
        last = p;
        return p;
    }
    void Click(int x, int y) {
        WaitForWindow(2);
        Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " sleep 0.1 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void MoveAway() { Shell("xdotool mousemove --window " + window + " 790 590"); }
    void Key(const std::string& key) {
        WaitForWindow(2);
        Shell("xdotool key --window " + window + " " + key);
    }
    void Type(const std::string& text) {
        Shell("xdotool type --delay 30 --window " + window + " '" + text + "'");
    }
    // Polls the window until the probe holds, at most that long.
    // A wait that may time out as an answer keeps no picture.
    bool WaitFor(const std::function<bool(const Picture&)>& probe, double seconds, bool keepLast = true) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            if (probe(Grab())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (keepLast) KeepLast();
        return false;
    }
    void KeepLast() { WritePng(testing::TempDir() + "melvorn-e2e-last.png", last); }

    std::string folder;
    std::string window;
    int pid = -1;
    int serverPid = -1;
    Display* display = nullptr;
    Picture last;
};

// A widget's box shows the picture drawn there: its mean colour against the
// picture file's, read with libpng.
inline bool ShowsPicture(const Picture& screen, const Picture& file, int x, int y, int w, int h) {
    if (screen.w == 0 || file.w == 0) return false;
    double a[3], b[3];
    screen.Mean(x, y, w, h, a);
    file.Mean(0, 0, file.w, file.h, b);
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 24) return false;
    return true;
}

// Bright yellow console pixels in the band of rows from y at the lower left.
inline int ConsolePixels(const Picture& p, int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 20; ++y)
        for (int x = 20; x < 400; ++x)
            if (p.At(x, y)[0] > 200 && p.At(x, y)[1] > 200 && p.At(x, y)[2] < 160) ++n;
    return n;
}

// The second person: a test client that lists the games of the person's
// server and takes seat 2 of the first, as "Invite".
inline bool JoinAsSecondPerson(TestClient& second) {
    if (!second.Connect("127.0.0.1", 2004, 5000)) return false;
    std::vector<WireMessage> games;
    auto start = Clock::now();
    while (Since(start) < 10 && games.empty()) {
        games = second.ListGames();
        if (games.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return !games.empty() && second.JoinGame(games.front().Text(0), 2, "Invite");
}

// A game's dialogs at 800 x 600, both centred: a server box of 400 x 400
// and a score sheet of 600 x 500 with its Ok at (332, 470). Each is known
// by its title bar where the other has none.
inline bool ServerBoxShown(const Picture& p, const std::string& data) {
    static Picture bar = ReadPng(data + "/textures/dialog_bar.png");
    return ShowsPicture(p, bar, 210, 103, 50, 12) && !ShowsPicture(p, bar, 110, 53, 50, 12);
}

// The vertical centres of the buttons crossing the strip from x, 30 pixels
// wide, between y0 and y1: runs of rows showing the button picture's colours.
inline std::vector<int> ButtonCentres(const Picture& p, const Picture& button, int x, int y0, int y1) {
    std::vector<int> centres;
    if (p.w == 0 || button.w == 0) return centres;
    double b[3];
    button.Mean(0, 0, button.w, button.h, b);
    int run = 0;
    for (int y = y0; y <= y1; ++y) {
        double a[3];
        p.Mean(x, y, 30, 1, a);
        bool in =
            y < y1 && std::abs(a[0] - b[0]) < 30 && std::abs(a[1] - b[1]) < 30 && std::abs(a[2] - b[2]) < 30;
        if (in) {
            ++run;
        } else {
            if (run >= 16) centres.push_back(y - run / 2);
            run = 0;
        }
    }
    return centres;
}

// The main menu: its title bar and the left ends of its buttons, clear of
// their captions.
inline bool MainMenuShown(const Picture& p, const std::string& data) {
    static Picture bar = ReadPng(data + "/textures/dialog_bar.png");
    static Picture button = ReadPng(data + "/textures/dialog_button.png");
    return ShowsPicture(p, bar, 255, 143, 60, 10) && ShowsPicture(p, button, 280, 195, 40, 20) &&
           ShowsPicture(p, button, 280, 395, 40, 20);
}

// F10 and the capture it names, captures/capture_NN.png0000.png, read with
// libpng once it is whole; an empty picture when none came.
inline Picture CaptureWithF10(Program& program, int index) {
    program.Key("F10");
    char name[64];
    std::snprintf(name, sizeof name, "/captures/capture_%02d.png0000.png", index);
    const std::string file = program.folder + name;
    auto start = Clock::now();
    while (Since(start) < 10) {
        if (access(file.c_str(), R_OK) == 0) {
            Picture p = ReadPng(file);
            if (p.w != 0) return p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Picture();
}

// Boxes of two pictures with the same mean colours.
struct Box {
    int x, y, w, h;
};
inline void ExpectSameColours(const Picture& screen, const Picture& file, const std::vector<Box>& boxes,
                              double tolerance) {
    ASSERT_EQ(file.w, kWidth);
    ASSERT_EQ(file.h, kHeight);
    ASSERT_EQ(screen.w, kWidth);
    for (const Box& b : boxes) {
        double a[3], c[3];
        screen.Mean(b.x, b.y, b.w, b.h, a);
        file.Mean(b.x, b.y, b.w, b.h, c);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], c[k], tolerance) << "box at " << b.x << ", " << b.y;
    }
}

class EndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "the program needs a display";
        ASSERT_TRUE(program.display) << "no X display";
        program.Start();
        ASSERT_FALSE(program.WaitForWindow(15).empty());
        ASSERT_GT(program.WaitForServer(20), 0);
        data = program.folder + "/data";
        // The start-up logo, skipped by a key release.
        auto start = Clock::now();
        while (Since(start) < 20 && !MainMenuShown(program.Grab(), data)) {
            program.Key("space");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        program.MoveAway();
        ASSERT_TRUE(program.WaitFor([&](const Picture& p) { return MainMenuShown(p, data); }, 10));
    }
    // New, row 0, Rules, OK, Launch.
    void Launch() {
        program.Click(400, 205);
        static Picture list = ReadPng(data + "/textures/dialog_listbox_back.png");
        ASSERT_TRUE(
            program.WaitFor([&](const Picture& p) { return ShowsPicture(p, list, 225, 330, 20, 20); }, 10));
        program.Click(300, 200);
        program.Click(400, 415);
        program.MoveAway();
        ASSERT_TRUE(
            program.WaitFor([&](const Picture& p) { return !ShowsPicture(p, list, 225, 330, 20, 20); }, 10));
        program.Click(400, 475);
        program.Click(520, 415);
        program.MoveAway();
        ASSERT_TRUE(program.WaitFor(
            [&](const Picture& p) {
                return !MainMenuShown(p, data) && !ShowsPicture(p, list, 225, 330, 20, 20);
            },
            10));
    }
    Program program;
    std::string data;
};
} // namespace e2e
