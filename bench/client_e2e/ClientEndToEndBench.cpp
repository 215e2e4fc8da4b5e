// client_e2e_bench [--take] [--timeout SECONDS]: run under an X display
// (Xvfb and llvmpipe in the project's runs), with port 2004 free.
//
// Melvorn runs at 800 x 600 in a copy of the runtime folder (SpeedCard=10,
// ShowBestMove=1) and starts its own server. This program plays the person's
// seat from outside, as a person would: XTest moves the pointer, clicks and
// presses keys, XGetImage reads the window and the Damage extension counts the
// frames the client presents. A test client joins seat 2 and plays it to the
// end of the game. Figures, each as a ratio to its goal:
//
// 1. Click to move: from the click on the proposed card (the one under the
//    best-move marker, found by showcard.png's colours) to the first frame
//    showing it moved, over the game; p50 and p99, the goal a p99 of at most
//    three frame periods at the measured rate. Beside it, in the same run, the
//    server's own click to move over loopback: seat 2's ACTION (500) to the
//    first MOVE_CARD (501) it gets back.
// 2. Frames per second while the deals are played (the test client's join to
//    the end of the game); goal 60.
// 3. Whole-game time: from the join to the final score sheet, less the time
//    the driver itself took (from the frame showing what it must answer to its
//    click), against the event queue's floor: 10 ms per message seat 2 got.
//    Goal: at most 1.5 times the floor.
//
// Server boxes are answered with their last button (a pass on a bid) unless
// --take asks for the first. A game in which for 30 s the person has no box
// or sheet to close and no card its click moves is reported as stalled: the
// figures so far and the last messages seat 2 got are printed, the copy of the
// runtime folder is kept with the last picture, and the exit code is 2.
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/ProgramRun.h"
#include "tools/testclient/WireClient.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers
// above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {
using namespace program_run;
constexpr int kWidth = 800, kHeight = 600;
constexpr double kStallSeconds = 30.0;
// The pointer's resting place while the driver waits: clear of the hand.
constexpr int kParkX = 790, kParkY = 590;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha; // only for pictures read from files
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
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

Picture ReadPng(const std::string& file) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return p;
    p.w = int(image.width);
    p.h = int(image.height);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        p.rgb.insert(p.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        p.alpha.push_back(rgba[i + 3]);
    }
    return p;
}

void WritePng(const std::string& file, const Picture& p) {
    if (p.w == 0) return;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.w);
    image.height = png_uint_32(p.h);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, file.c_str(), 0, p.rgb.data(), 0, nullptr);
}

// A widget's box shows the picture drawn there: its mean colour against the
// picture file's.
bool ShowsPicture(const Picture& screen, const Picture& file, int x, int y, int w, int h) {
    if (screen.w == 0 || file.w == 0) return false;
    double a[3], b[3];
    screen.Mean(x, y, w, h, a);
    file.Mean(0, 0, file.w, file.h, b);
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 24) return false;
    return true;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(q * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The pictures the probes compare the window with, read from the copy's data.
struct Pictures {
    Picture bar, button, listBox, box, sheet;
    // The opaque colours of the best-move marker's disc.
    std::vector<std::array<int, 3>> marker;

    bool Load(const std::string& data) {
        bar = ReadPng(data + "/textures/dialog_bar.png");
        button = ReadPng(data + "/textures/dialog_button.png");
        listBox = ReadPng(data + "/textures/dialog_listbox_back.png");
        box = ReadPng(data + "/textures/dialog.png");
        sheet = ReadPng(data + "/textures/score2.png");
        Picture show = ReadPng(data + "/textures/showcard.png");
        for (int y = 0; y < show.h; ++y)
            for (int x = 0; x < show.w; ++x) {
                if (show.alpha[size_t(y) * show.w + x] < 250) continue;
                const uint8_t* c = show.At(x, y);
                std::array<int, 3> colour{c[0], c[1], c[2]};
                if (std::find(marker.begin(), marker.end(), colour) == marker.end()) marker.push_back(colour);
            }
        return bar.w && button.w && listBox.w && box.w && sheet.w && !marker.empty();
    }
};

// The main menu: its title bar and the left ends of its buttons.
bool MainMenuShown(const Picture& p, const Pictures& pics) {
    return ShowsPicture(p, pics.bar, 255, 143, 60, 10) && ShowsPicture(p, pics.button, 280, 195, 40, 20) &&
           ShowsPicture(p, pics.button, 280, 395, 40, 20);
}

// A score sheet (600 x 500, centred): its background clear of the texts, and
// its Ok button.
bool SheetShown(const Picture& p, const Pictures& pics) {
    return ShowsPicture(p, pics.sheet, 640, 420, 50, 40) && ShowsPicture(p, pics.button, 340, 476, 30, 20);
}

// A server box (400 x 400, centred): its background below the last button
// any box here holds; the top of each button in its column, top to bottom.
std::vector<int> BoxButtons(const Picture& p, const Pictures& pics) {
    std::vector<int> tops;
    if (!ShowsPicture(p, pics.box, 210, 440, 380, 50)) return tops;
    for (int y = 130; y < 430; ++y)
        if (ShowsPicture(p, pics.button, 304, y + 4, 24, 24) && ShowsPicture(p, pics.button, 304, y, 24, 4)) {
            if (!ShowsPicture(p, pics.button, 304, y - 4, 24, 4)) {
                tops.push_back(y);
                y += 28;
            }
        }
    return tops;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
    bool Empty() const { return x1 < x0; }
    void Add(int x, int y) {
        if (Empty()) {
            x0 = x1 = x, y0 = y1 = y;
            return;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    bool Inside(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Seat 0's hand at this size and camera: the area searched for the marker
// and the cards (the seat's label and its highlight lie above it).
constexpr int kHandLeft = 280, kHandRight = 520, kHandTop = 428, kHandBottom = 500;
constexpr int kLabelLeft = 330, kLabelRight = 470, kLabelTop = 360;

// The best-move marker: the largest compact cluster of the marker's colours
// over the hand. The seat highlight shares its yellow, but lies around the
// label and shows in the hand only as thin arcs between the cards.
Box FindMarker(const Picture& p, const Pictures& pics) {
    const int w = kHandRight - kHandLeft, h = kHandBottom - kHandTop;
    std::vector<uint8_t> hit(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = p.At(kHandLeft + x, kHandTop + y);
            // Drawn over a white card the marker keeps a full red and a blue
            // well below its green: the card is paler, and the highlight's
            // yellow, blended with the felt, never reaches that red.
            if (c[0] < 250 || c[2] + 50 > c[1]) continue;
            for (const auto& m : pics.marker)
                if (std::abs(c[0] - m[0]) <= 40 && std::abs(c[1] - m[1]) <= 40 && std::abs(c[2] - m[2]) <= 40) {
                    hit[size_t(y) * w + x] = 1;
                    break;
                }
        }
    Box best;
    size_t bestCount = 0;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (hit[size_t(start)] != 1) continue;
        Box b;
        size_t count = 0;
        stack.assign(1, start);
        hit[size_t(start)] = 2;
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            int x = i % w, y = i / w;
            b.Add(kHandLeft + x, kHandTop + y);
            ++count;
            const int next[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& n : next) {
                int nx = x + n[0], ny = y + n[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || hit[size_t(ny) * w + nx] != 1) continue;
                hit[size_t(ny) * w + nx] = 2;
                stack.push_back(ny * w + nx);
            }
        }
        if (count >= 12 && b.x1 - b.x0 < 24 && b.y1 - b.y0 < 24 && count > bestCount) {
            best = b;
            bestCount = count;
        }
    }
    return best;
}

// The highlight around seat 0's label while it is the seat's turn: a
// yellow ring on the felt (it pulses, so its pixels are counted, not
// placed).
bool SeatHighlighted(const Picture& p) {
    int n = 0;
    for (int y = kLabelTop + 15; y < kHandTop; ++y)
        for (int x = kLabelLeft; x < kLabelRight; ++x) {
            const uint8_t* c = p.At(x, y);
            if (c[0] > 180 && c[1] > 170 && c[2] < 130 && c[0] < c[1] + 40) ++n;
        }
    return n > 150;
}

// The cards of the hand: pale pixels below the seat's label, grown by what a
// card lifted under the pointer covers.
Box HandArea(const Picture& p) {
    Box b;
    for (int y = kHandTop; y < kHandBottom; ++y)
        for (int x = kHandLeft; x < kHandRight; ++x) {
            const uint8_t* c = p.At(x, y);
            if (c[0] > 190 && c[1] > 190 && c[2] > 150) b.Add(x, y);
        }
    if (b.Empty()) return b;
    b.x0 -= 8, b.x1 += 8, b.y1 += 8;
    // The seat's label and the highlight around it, redrawn as the turn
    // comes back to the seat, belong to it too.
    b.Add(kLabelLeft, kLabelTop);
    b.Add(kLabelRight, kLabelTop);
    return b;
}

// Pixels outside the area and the pointer that differ clearly between two
// pictures.
int ChangedOutside(const Picture& a, const Picture& b, const Box& area, const Box& pointer = Box()) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The pointer drawn at its resting place fades as it leaves.
            if (area.Inside(x, y) || pointer.Inside(x, y) || (x >= kParkX - 40 && y >= kParkY - 40)) continue;
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) > 48 || std::abs(p[1] - q[1]) > 48 || std::abs(p[2] - q[2]) > 48) ++n;
        }
    return n;
}

// The client's window as the X server shows it, the frames it presents and
// the person's hands on the pointer and keyboard.
class Observer {
  public:
    bool Open() {
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        // The client may make its window anew: a request about the old one
        // fails, and the next search finds the new one.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event, error, major, minor;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
        return XDamageQueryExtension(display, &damageEvent, &error) != 0;
    }
    ~Observer() {
        if (display) XCloseDisplay(display);
    }

    // Finds the titled window and the window drawn into (SDL draws into a
    // child of the window that carries the title).
    bool FindWindow(double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            Window found = Search(DefaultRootWindow(display));
            if (found) {
                window = found;
                drawn = Deepest(found);
                if (damage) XDamageDestroy(display, damage);
                damage = XDamageCreate(display, drawn, XDamageReportRawRectangles);
                XSync(display, False);
                return true;
            }
            SleepMs(50);
        }
        return false;
    }

    // Reads the X events that have arrived, waiting at most waitMs for the
    // first; returns the frames counted (one per damaging request).
    int Pump(int waitMs) {
        int frames = 0;
        if (!XPending(display) && waitMs > 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, waitMs);
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (!notify.more) {
                    ++frames;
                    ++frameCount;
                    lastFrame = Clock::now();
                }
            }
        }
        return frames;
    }
    // Waits for the next frame, at most that long.
    bool NextFrame(double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds)
            if (Pump(20) > 0) return true;
        return false;
    }

    Picture Grab() {
        Picture p;
        XImage* image = XGetImage(display, drawn, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) {
            FindWindow(2);
            return p;
        }
        p.w = kWidth;
        p.h = kHeight;
        p.rgb.resize(size_t(kWidth) * kHeight * 3);
        bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->blue_mask == 0xff;
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                unsigned long v = direct ? reinterpret_cast<const uint32_t*>(image->data + row * image->bytes_per_line)[col]
                                         : XGetPixel(image, col, row);
                uint8_t* o = &p.rgb[(size_t(row) * kWidth + col) * 3];
                o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
            }
        XDestroyImage(image);
        last = p;
        return p;
    }

    void Move(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, drawn, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
        XFlush(display);
    }
    // A press and a release, the release flushed: the client acts on it.
    void Click() {
        XTestFakeButtonEvent(display, 1, True, 0);
        XFlush(display);
        SleepMs(20);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }
    // Pointer there, a pause for the client to take the motion in a frame of
    // its own, then the click.
    void ClickAt(int x, int y) {
        Move(x, y);
        SleepMs(60);
        Click();
    }
    void Key(KeySym key) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XFlush(display);
        SleepMs(20);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    }
    // Polls the window until the probe holds, at most that long.
    bool WaitFor(const std::function<bool(const Picture&)>& probe, double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            Pump(50);
            if (probe(Grab())) return true;
        }
        return false;
    }

    Display* display = nullptr;
    Window window = 0, drawn = 0;
    Damage damage = 0;
    int damageEvent = 0;
    long frameCount = 0;
    Clock::time_point lastFrame = Clock::now();
    Picture last;

  private:
    Window Search(Window w) {
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            bool match = std::strcmp(name, kCaption) == 0;
            XFree(name);
            if (match) return w;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i)
            found = Search(children[i]);
        if (children) XFree(children);
        return found;
    }
    Window Deepest(Window w) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window result = w;
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) && a.width == kWidth && a.height == kHeight) {
                    result = Deepest(children[i]);
                    break;
                }
            }
            if (children) XFree(children);
        }
        return result;
    }
};

// Seat 2, played by the test client on its own thread: what it got and how
// fast the server answered its clicks.
struct SecondSeat {
    TestClient client;
    std::thread thread;
    std::atomic<int> messages{0};
    std::atomic<bool> ended{false}, done{false}, stop{false};
    std::atomic<int64_t> lastMoveNs{0};
    // The seat whose turn it is, as the server tells every seat (9002).
    std::atomic<int> currentPlayer{-1};
    // The time from a group's last card move to the server's next message:
    // the server waits there for every person's acknowledgement (seat 2's
    // go out at once, so it is mostly the client's).
    std::atomic<int64_t> ackWaitNs{0};
    // The time from the server naming a computer seat (1 or 3) to its next
    // message (the seat's card move or bid): the computer players' turns.
    std::atomic<int64_t> computerNs{0};
    std::mutex lock;
    std::vector<double> clickToMove; // seconds
    // The last messages, as frame texts, a message repeated kept once with
    // its count.
    std::vector<std::pair<std::string, int>> recent;
    PlayReport report;

    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
    void Run() {
        thread = std::thread([this] {
            BotOptions options;
            options.stuckMs = int(kStallSeconds * 1000) + 5000;
            bool waiting = false;
            Clock::time_point clicked, lastMove;
            int lastGroup = -1;
            bool computerTurn = false;
            Clock::time_point computerNamed;
            options.onMessage = [&](const WireMessage& m) {
                ++messages;
                if (m.type == 501) lastMoveNs = Clock::now().time_since_epoch().count();
                if (m.type == 9002) {
                    currentPlayer = m.Int(0);
                    bool computer = m.Int(0) == 1 || m.Int(0) == 3;
                    if (computer && !computerTurn) computerNamed = Clock::now();
                    computerTurn = computer;
                } else if (computerTurn) {
                    computerNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - computerNamed).count();
                    computerTurn = false;
                }
                if (lastGroup > 0 && (m.type != 501 || m.Int(5) != lastGroup))
                    ackWaitNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - lastMove).count();
                lastGroup = m.type == 501 ? m.Int(5) : -1;
                if (m.type == 501) lastMove = Clock::now();
                {
                    std::lock_guard<std::mutex> guard(lock);
                    std::string text = FrameText(m.type, m.params);
                    if (!recent.empty() && recent.back().first == text) {
                        ++recent.back().second;
                    } else {
                        recent.push_back({text, 1});
                        if (recent.size() > 16) recent.erase(recent.begin());
                    }
                }
                if (m.type == 506) {
                    clicked = Clock::now(); // the bot clicks right after this hook
                    waiting = true;
                } else if (m.type == 501 && waiting) {
                    std::lock_guard<std::mutex> guard(lock);
                    clickToMove.push_back(Since(clicked));
                    waiting = false;
                } else if (m.type == 9003) {
                    ended = true;
                }
                return !stop.load();
            };
            report = client.Play(options);
            done = true;
        });
    }
    // Whether seat 2 has seen a card move since then, waiting at most that long.
    bool MovedSince(Clock::time_point since, double seconds) const {
        auto start = Clock::now();
        do {
            if (lastMoveNs.load() > since.time_since_epoch().count()) return true;
            SleepMs(2);
        } while (Since(start) < seconds);
        return false;
    }
};

// The private runtime folder and the client running in it.
class Program {
  public:
    Program() {
        char pattern[] = "/tmp/melvorn-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::string run = MELVORN_RUN_DIR;
        std::system(("cp -r '" + run + "/Melvorn' '" + run + "/server' '" + run + "/game.ini' '" + run +
                     "/server_listscripts_fr.txt' '" + run + "/games' '" + run + "/data' '" + folder + "/'")
                        .c_str());
        std::ofstream(folder + "/config.ini") << "[Game]\nWidth=800\nHeight=600\nFullScreen=0\nMusic=1\nSound=1\n"
                                                 "ShowBestMove=1\nSpeedCard=10\nContrat=1000\n"
                                                 "BackCard=BackCard.png\nCardClassic=default\nCardTarot=default\n";
    }
    ~Program() {
        if (pid > 0) {
            // The server it started, which would outlive it.
            FindServer();
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (serverPid > 0 && kill(serverPid, 0) == 0) kill(serverPid, SIGKILL);
        if (keep) {
            std::printf("kept: %s (melvorn.log, last.png)\n", folder.c_str());
        } else {
            std::system(("rm -rf '" + folder + "'").c_str());
        }
    }
    void Start() {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            if (FILE* log = std::fopen("melvorn.log", "w")) {
                dup2(fileno(log), 1);
                dup2(fileno(log), 2);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl("./Melvorn", "./Melvorn", "-windowed", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void FindServer() {
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        int child = 0;
        if (children >> child) serverPid = child;
    }
    // The exit code, or -1 when it did not end within the time.
    int Wait(double seconds) { return WaitForExit(pid, seconds); }

    std::string folder;
    int pid = -1;
    int serverPid = -1;
    bool keep = false;
};

struct Figures {
    std::vector<double> clickToMove; // seconds, the person's cards
    int unplayed = 0;                // turns whose card no click moved
    int boxes = 0, sheets = 0;
    double driverSeconds = 0;
    double driverAtEnd = 0; // the driver's time up to the last sheet shown
    long frames = 0;
    double gameSeconds = 0;
    int messages = 0; // to seat 2, up to the last sheet shown
    double ackWaitSeconds = 0; // seat 2's view, up to the last sheet shown
    double computerSeconds = 0;
};

void Report(const Figures& f, SecondSeat& second, bool finished) {
    double fps = f.gameSeconds > 0 ? double(f.frames) / f.gameSeconds : 0;
    double period = fps > 0 ? 1.0 / fps : 0;
    std::vector<double> server;
    {
        std::lock_guard<std::mutex> guard(second.lock);
        server = second.clickToMove;
    }
    std::printf("client_e2e_bench at %dx%d%s\n", kWidth, kHeight, finished ? "" : " (game NOT finished: partial figures)");
    std::printf("  frames per second during the deals: %.1f over %.1f s, %.3f of 60 Hz (goal: at least 1.0)\n", fps,
                f.gameSeconds, fps / 60.0);
    double p50 = Percentile(f.clickToMove, 0.5), p99 = Percentile(f.clickToMove, 0.99);
    std::printf("  click to move shown, %zu cards: p50 %.1f ms, p99 %.1f ms = %.2f frame periods; "
                "p99 / goal (3 periods) %.3f (goal: at most 1.0)%s\n",
                f.clickToMove.size(), p50 * 1e3, p99 * 1e3, period > 0 ? p99 / period : 0,
                period > 0 ? p99 / (3 * period) : 0, f.unplayed ? " [some turns no click moved]" : "");
    double s50 = Percentile(server, 0.5), s99 = Percentile(server, 0.99);
    std::printf("  beside it, the server's click (500) to move (501) over loopback, %zu clicks: p50 %.2f ms, "
                "p99 %.2f ms; client p99 / server p99 %.1f\n",
                server.size(), s50 * 1e3, s99 * 1e3, s99 > 0 ? p99 / s99 : 0);
    double outside = f.gameSeconds - f.driverAtEnd;
    double floor = 0.010 * f.messages;
    std::printf("  %s: %.1f s, the driver %.1f s (%d boxes, %d sheets, %zu cards), outside it %.1f s; "
                "floor %.1f s (%d messages to seat 2 x 10 ms); outside / (1.5 x floor) %.3f (goal: at most 1.0)\n",
                finished ? "whole game" : "the deals played (join to the last sheet)", f.gameSeconds, f.driverAtEnd,
                f.boxes, f.sheets, f.clickToMove.size(), outside, floor, f.messages, floor > 0 ? outside / (1.5 * floor) : 0);
    std::printf("  of the time outside the driver, %.1f s (%.2f) passed between a group's last card move and the "
                "server's next message (waiting for the acknowledgements)\n",
                f.ackWaitSeconds, outside > 0 ? f.ackWaitSeconds / outside : 0);
    std::printf("  and %.1f s (%.2f) from the server naming a computer seat to its next message\n", f.computerSeconds,
                outside > 0 ? f.computerSeconds / outside : 0);
}

// Plays the proposed card. The marker sits on the card near its edge, where
// the next card of the fan may lie, so the card is found by the lift: the
// pointer goes over the marker, then across the hand, until the card under it
// lifts the marker with it. Then the click, and frames until the picture
// changes outside the hand. A click that moved nothing tries the hand's cards
// in turn.
bool PlayCard(Observer& x, const Pictures& pics, const Picture& shown, const Box& marker, Clock::time_point seenAt,
              const SecondSeat& second, Figures& f) {
    Box hand = HandArea(shown);
    if (hand.Empty()) return false;
    std::vector<std::pair<int, int>> targets;
    targets.push_back({(marker.x0 + marker.x1) / 2, (marker.y0 + marker.y1) / 2 + 2});
    // The fanned cards overlap: each shows a strip a few pixels wide, so the
    // sweep steps finer than a strip, across the upper half of the cards.
    int row = (kHandTop + hand.y1) / 2 - 6;
    for (int tx = hand.x1 - 12; tx > hand.x0 + 8; tx -= 5)
        targets.push_back({tx, row});
    for (size_t i = 0; i < targets.size(); ++i) {
        x.Move(targets[i].first, targets[i].second);
        x.NextFrame(0.5);
        x.NextFrame(0.5);
        x.Pump(0);
        Picture hovered = x.Grab();
        Box lifted = hovered.w ? FindMarker(hovered, pics) : Box();
        if (!lifted.Empty() && lifted.y0 <= marker.y0 - 3) {
            std::swap(targets[0], targets[i]);
            break;
        }
    }
    for (const auto& target : targets) {
        x.Move(target.first, target.second);
        // The client draws its own pointer there, 32 x 32 from its tip.
        Box pointer;
        pointer.Add(target.first - 2, target.second - 2);
        pointer.Add(target.first + 34, target.second + 34);
        // The lifted card settles within a frame or two.
        x.NextFrame(0.5);
        x.NextFrame(0.5);
        x.Pump(0);
        Picture before = x.Grab();
        x.Click();
        auto clicked = Clock::now();
        f.driverSeconds += Seconds(seenAt, clicked);
        auto start = Clock::now();
        Picture now;
        while (Since(start) < 0.6) {
            if (!x.NextFrame(0.2)) continue;
            x.Pump(0);
            Clock::time_point frameAt = x.lastFrame;
            if (frameAt < clicked) continue;
            now = x.Grab();
            // A change the server's move caused: seat 2 sees a card move too.
            if (now.w && ChangedOutside(before, now, hand, pointer) >= 40 && second.MovedSince(clicked, 0.5)) {
                f.clickToMove.push_back(Seconds(clicked, frameAt));
                x.Move(kParkX, kParkY);
                return true;
            }
        }
        // Nothing moved. A box or a sheet that came meanwhile is answered
        // first; else the next card, the driver's time again.
        if (now.w && (SheetShown(now, pics) || !BoxButtons(now, pics).empty())) break;
        seenAt = Clock::now();
    }
    x.Move(kParkX, kParkY);
    ++f.unplayed;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    bool take = false;
    double timeout = 1200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--take") == 0) {
            take = true;
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeout = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: client_e2e_bench [--take] [--timeout SECONDS]\n");
            return 2;
        }
    }
    if (!getenv("DISPLAY")) {
        std::fprintf(stderr, "client_e2e_bench: no DISPLAY (run it under Xvfb)\n");
        return 1;
    }
    Observer x;
    if (!x.Open()) {
        std::fprintf(stderr, "client_e2e_bench: the display lacks XTest or Damage\n");
        return 1;
    }
    Program program;
    Pictures pics;
    if (!pics.Load(program.folder + "/data")) {
        std::fprintf(stderr, "client_e2e_bench: the pictures of %s/data cannot be read\n", program.folder.c_str());
        return 1;
    }
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "client_e2e_bench: %s\n", what);
        WritePng(program.folder + "/last.png", x.last);
        program.keep = true;
        return 1;
    };
    program.Start();
    if (!x.FindWindow(15)) return fail("no window within 15 s");
    // The start-up logo, skipped by a key release.
    auto start = Clock::now();
    while (Since(start) < 20 && !MainMenuShown(x.Grab(), pics)) {
        x.Key(XK_space);
        x.Pump(300);
    }
    x.Move(kParkX, kParkY);
    if (!x.WaitFor([&](const Picture& p) { return MainMenuShown(p, pics); }, 10)) return fail("no main menu");
    // New, row 0, Rules, OK, Launch.
    x.ClickAt(400, 205);
    if (!x.WaitFor([&](const Picture& p) { return ShowsPicture(p, pics.listBox, 225, 330, 20, 20); }, 10))
        return fail("no game list");
    x.ClickAt(300, 200);
    SleepMs(300);
    x.ClickAt(400, 415);
    x.Move(kParkX, kParkY);
    if (!x.WaitFor([&](const Picture& p) { return !ShowsPicture(p, pics.listBox, 225, 330, 20, 20); }, 10))
        return fail("the rules stayed");
    x.ClickAt(400, 475);
    SleepMs(300);
    x.ClickAt(520, 415);
    x.Move(kParkX, kParkY);
    if (!x.WaitFor([&](const Picture& p) { return !MainMenuShown(p, pics); }, 10)) return fail("no game launched");

    SecondSeat second;
    if (!second.client.Connect(LocalServerHost(), 2004, 5000)) return fail("seat 2 cannot connect");
    std::vector<WireMessage> games;
    start = Clock::now();
    while (Since(start) < 10 && games.empty()) {
        games = second.client.ListGames();
        if (games.empty()) SleepMs(100);
    }
    if (games.empty() || !second.client.JoinGame(games.front().Text(0), 2, "Invite"))
        return fail("seat 2 could not join");
    auto joined = Clock::now();
    program.FindServer();
    x.Pump(0);
    long framesAtJoin = x.frameCount;
    second.Run();

    Figures f;
    bool finished = false, stalled = false;
    // The last time the person's answer took: a box closed, a sheet closed,
    // a card moved by its click. The person has something to answer every
    // few seconds while the game runs.
    auto lastAnswer = Clock::now();
    while (Since(joined) < timeout) {
        x.Pump(30);
        Clock::time_point frameAt = x.lastFrame;
        Picture p = x.Grab();
        if (p.w == 0) continue;
        // The game over: the menu shows once the final sheet is closed.
        if (second.ended.load() && MainMenuShown(p, pics)) {
            finished = true;
            break;
        }
        if (SheetShown(p, pics)) {
            // The game's time ends at the last sheet shown.
            f.gameSeconds = Seconds(joined, frameAt);
            f.frames = x.frameCount - framesAtJoin;
            f.driverAtEnd = f.driverSeconds;
            f.messages = second.messages.load();
            f.ackWaitSeconds = double(second.ackWaitNs.load()) * 1e-9;
            f.computerSeconds = double(second.computerNs.load()) * 1e-9;
            x.ClickAt(432, 486);
            f.driverSeconds += Seconds(frameAt, Clock::now());
            x.Move(kParkX, kParkY);
            if (x.WaitFor([&](const Picture& q) { return !SheetShown(q, pics); }, 10)) {
                ++f.sheets;
                lastAnswer = Clock::now();
            }
            continue;
        }
        std::vector<int> buttons = BoxButtons(p, pics);
        if (!buttons.empty()) {
            ++f.boxes;
            x.ClickAt(400, (take ? buttons.front() : buttons.back()) + 16);
            f.driverSeconds += Seconds(frameAt, Clock::now());
            x.Move(kParkX, kParkY);
            if (x.WaitFor([&](const Picture& q) { return BoxButtons(q, pics) != buttons; }, 1.0))
                lastAnswer = Clock::now();
            continue;
        }
        // The marker stays where the proposal put it: a match on a card in
        // flight, seen once, is no proposal.
        // Seat 0's turn, as the server told seat 2 and as the highlight shows.
        Box marker = second.currentPlayer.load() == 0 && SeatHighlighted(p) ? FindMarker(p, pics) : Box();
        if (!marker.Empty()) {
            // A proposal waits on a table at rest: a card in flight anywhere
            // means the deal is still moving.
            SleepMs(100);
            x.Pump(0);
            Picture again = x.Grab();
            Box still = again.w ? FindMarker(again, pics) : Box();
            Box hand = HandArea(p);
            if (still.Empty() || std::abs(still.x0 - marker.x0) > 2 || std::abs(still.y0 - marker.y0) > 2 ||
                hand.Empty() || ChangedOutside(p, again, hand) >= 40)
                continue;
            if (PlayCard(x, pics, p, marker, frameAt, second, f)) {
                lastAnswer = Clock::now();
                continue;
            }
        }
        if (Since(lastAnswer) > kStallSeconds) {
            stalled = true;
            break;
        }
    }
    // A game cut short is measured over the deals it played to their sheet,
    // or up to now when it played none.
    if (!finished && f.gameSeconds == 0) {
        f.gameSeconds = Since(joined);
        f.frames = x.frameCount - framesAtJoin;
        f.driverAtEnd = f.driverSeconds;
        f.messages = second.messages.load();
        f.ackWaitSeconds = double(second.ackWaitNs.load()) * 1e-9;
        f.computerSeconds = double(second.computerNs.load()) * 1e-9;
    }
    // Seat 2 is waiting for a message that may never come: its socket shut,
    // the read fails and the thread ends.
    second.stop = true;
    if (!second.done.load() && second.client.Socket() >= 0) shutdown(second.client.Socket(), SHUT_RDWR);
    if (second.thread.joinable()) second.thread.join();
    Report(f, second, finished);
    if (!finished) {
        std::printf("%s: %s after %.0f s (%d boxes, %d sheets, %zu cards played; seat 2 got %d messages)\n",
                    stalled ? "STALLED" : "TIMED OUT",
                    stalled ? "for 30 s no box or sheet to close and no card a click moved" : "the game did not end",
                    Since(joined), f.boxes, f.sheets, f.clickToMove.size(), second.messages.load());
        std::printf("the last messages seat 2 got:\n");
        for (const auto& seen : second.recent)
            std::printf(seen.second > 1 ? "  %s (x%d)\n" : "  %s\n", seen.first.c_str(), seen.second);
        fail(stalled ? "the game stalled" : "the game did not end in time");
        return 2;
    }
    // The main menu the final sheet was shown over: Exit, Yes.
    x.ClickAt(400, 405);
    if (!x.WaitFor([&](const Picture& p) { return ShowsPicture(p, pics.button, 445, 325, 20, 20); }, 10))
        return fail("Exit asked nothing");
    x.ClickAt(325, 335);
    int code = program.Wait(10);
    if (code != 0) std::fprintf(stderr, "client_e2e_bench: the client ended with %d\n", code);
    return code == 0 ? 0 : 1;
}
