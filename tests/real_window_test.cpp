// The built viewer end to end in a real X window: a private Xvfb, the screenshot compared
// pixel for pixel, the events that must leave it waiting and the three ways it ends.
#include "bad_bitmaps.h"
#include "bmp_writer.h"
#include "field_fixtures.h"
#include "propagate_seeds.h"
#include "read_back_png.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Last: Xlib defines macros such as None and Bool that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sdf {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One Xvfb for the whole test program, on a display number it picks itself.
struct XServer {
    // Stays -1 when no server process was forked.
    pid_t pid = -1;
    std::string name;
    // Stays null when the server could not be started or connected to; SetUp checks this before
    // each test.
    Display *display = nullptr;
};

// The static local starts the server on the first call and hands the same one to later callers.
XServer &xServer() {
    static XServer server = [] {
        XServer s;
        // The server reports its display number through this pipe.
        int ready[2];
        if (pipe(ready) != 0) {
            return s;
        }
        s.pid = fork();
        if (s.pid == 0) {
            // The child keeps only the write end, which stays open across exec under the number
            // passed to -displayfd.
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            // With -displayfd the server picks a free display and writes its number and a newline
            // once it accepts connections. The -noreset option keeps it from resetting when its
            // last client disconnects, as happens between viewers.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            // Reached only when exec fails. _exit leaves the child without running the exit
            // handlers and buffer flushes that belong to the test program.
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would never see end of file if
        // the server fails to start, and the loop would hang.
        close(ready[1]);
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ready[0]);
        // No digits means the pipe closed before a number arrived, so display stays null.
        if (!number.empty()) {
            s.name = ":" + number;
            s.display = XOpenDisplay(s.name.c_str());
            // A request on a window that has gone fails the check that made it, not the program.
            XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        }
        std::atexit([] {
            if (xServer().pid > 0) {
                kill(xServer().pid, SIGTERM);
                waitpid(xServer().pid, nullptr, 0);
            }
        });
        return s;
    }();
    return server;
}

struct Viewer {
    pid_t pid = -1;
    std::string dir;
};

std::string makeRunDirectory() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path. An empty result means failure.
    std::string path = std::string(::testing::TempDir()) + "viewer-XXXXXX";
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// Starts the built viewer in dir, with the private display or with none.
Viewer startViewer(const std::string &dir, bool withDisplay) {
    Viewer v{-1, dir};
    v.pid = fork();
    if (v.pid == 0) {
        // The viewer gets no arguments, so the directory it runs in decides which test.bmp it
        // meets. Statuses 126 and 127 mark a failed chdir or exec, and neither can pass for the
        // expected 1.
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // Inherited settings could steer SDL to another video driver or to a Wayland session
        // instead of the private X server.
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        if (withDisplay) {
            setenv("DISPLAY", xServer().name.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        // The relative names land in the run directory because of the chdir above. O_TRUNC drops
        // the output of an earlier viewer in the same directory, so a test reads one run's text
        // only.
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(VIEWER_PATH, VIEWER_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    return v;
}

// The exit status, or -1 after killing a viewer that did not end within the timeout.
int waitForExit(const Viewer &v, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(v.pid, &status, WNOHANG) == v.pid) {
            // Death by signal is kept apart from a normal exit: SIGTERM, number 15, gives 1015, so
            // it never equals an expected status of 1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(5ms);
    }
    // The blocking wait after SIGKILL reaps the process, so no zombie remains and a later
    // stillRunning returns false.
    kill(v.pid, SIGKILL);
    waitpid(v.pid, &status, 0);
    return -1;
}

// With WNOHANG, waitpid returns 0 only while the child runs. If it has ended, this call reaps it
// and its status is lost to a later waitForExit; once it is reaped, waitpid fails and the answer
// is still false.
bool stillRunning(const Viewer &v) {
    return waitpid(v.pid, nullptr, WNOHANG) == 0;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The viewer's top-level window: viewable and 256x256.
Window findViewerWindow(std::chrono::milliseconds timeout) {
    // Looks only at direct children of the root window, and returns 0 if none matches in time. Any
    // viewable 256x256 window matches, so two viewers must not be up at once.
    Display *d = xServer().display;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes a;
            // A window may vanish between the query and this call. The attributes call then
            // returns 0 and the installed error handler keeps the program alive.
            if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
                a.width == 256 && a.height == 256) {
                found = children[i];
            }
        }
        XFree(children);
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// Grey level of every window pixel, -1 where red, green and blue differ.
std::vector<int> screenshot(Window w) {
    Display *d = xServer().display;
    std::vector<int> grey;
    // Fails when the window is gone or not viewable; the empty result then differs from any
    // expected image and the caller tries again.
    XImage *image = XGetImage(d, w, 0, 0, 256, 256, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return grey;
    }
    // Shifts mask and pixel together until the mask's lowest bit is set. Mask 0x00FF00 with pixel
    // 0x123456 takes eight shifts and gives 0x34. The mask must not be zero, or the loop would not
    // end.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        while ((mask & 1U) == 0) {
            mask >>= 1U;
            pixel >>= 1U;
        }
        return static_cast<int>(pixel & mask);
    };
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = channel(p, image->red_mask);
            const int g = channel(p, image->green_mask);
            const int b = channel(p, image->blue_mask);
            // Expected levels lie in 0..255, so -1 makes a coloured pixel count as a difference.
            grey.push_back(r == g && g == b ? g : -1);
        }
    }
    XDestroyImage(image);
    return grey;
}

// Counts up in integers, so no floating-point rounding enters: for 8 it stops at 2, since 3 * 3
// exceeds 8.
int floorSqrt(int32_t n) {
    int32_t r = 0;
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

// What the window must show for the image: classification, both propagations, grey levels.
std::vector<int> expectedGrey(const Image &image) {
    static VectorField bright;
    static VectorField dark;
    const auto isBright = [&image](int32_t x, int32_t y) {
        // Green alone classifies a pixel, bright from 128 up. Rows are stepped by the image's own
        // width, so a larger image is cropped to its top-left corner; a smaller one would be read
        // out of bounds.
        return (image.pixels[static_cast<size_t>(y) * image.width + x] >> 8U & 0xFFU) >= 128;
    };
    seedFieldWhere(bright, isBright);
    seedFieldWhere(dark, [&](int32_t x, int32_t y) { return !isBright(x, y); });
    propagateSeeds(dark);
    propagateSeeds(bright);
    std::vector<int> grey;
    for (size_t i = 0; i < bright.size(); ++i) {
        // One of the two distances is 0 at each pixel. A bright pixel with squared distance 10 to
        // the nearest dark one gives 3 * 3 + 128 = 137, and a dark pixel in the mirrored case
        // gives 119. From distance 43 on, the level passes 255 or falls below 0 and is clamped.
        const int level =
            3 * (floorSqrt(squaredLength(dark[i])) - floorSqrt(squaredLength(bright[i]))) + 128;
        grey.push_back(std::clamp(level, 0, 255));
    }
    return grey;
}

// Shapes, thin lines and noise in the top-left 256x256, noise beyond it.
Image testImage() {
    Image image = solidImage(300, 270, 0x000000);
    // The fixed seed gives the same noise on every run, so the image encoded in SetUp and the
    // expected levels describe a repeatable picture.
    std::mt19937 random(5);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool disk = (x - 90) * (x - 90) + (y - 100) * (y - 100) <= 50 * 50;
            const bool bar = x >= 170 && x < 230 && y >= 30 && y < 60;
            const bool line = x == 200 || y == 3 * x / 4 + 150;
            // random() is drawn only inside the noise region because of the short circuit, so
            // changing that region also changes the noise that follows.
            const bool noise = (x >= 256 || y >= 256 || (x > 180 && y > 180)) && random() % 3 == 0;
            if (disk || bar || line || noise) {
                image.pixels[static_cast<size_t>(y) * image.width + x] = 0xC0F0A0;
            }
        }
    }
    return image;
}

// Polls until the viewer's window shows the expected image, finding the window again each time
// since the one first mapped may still be replaced; reports the difference if it never does.
::testing::AssertionResult showsExpectedImage(Window &w, const std::vector<int> &expected) {
    const auto deadline = Clock::now() + 10s;
    std::vector<int> shot;
    while (Clock::now() < deadline) {
        // Written through the reference, so the caller is left with the window last seen, or 0.
        w = findViewerWindow(1s);
        shot = w != 0 ? screenshot(w) : std::vector<int>();
        if (shot == expected) {
            return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(20ms);
    }
    if (shot.size() != expected.size()) {
        return ::testing::AssertionFailure() << "no screenshot";
    }
    size_t wrong = 0;
    size_t first = 0;
    // Walking backwards leaves first at the lowest differing index. Index 515 is reported as pixel
    // (3, 2).
    for (size_t i = shot.size(); i-- > 0;) {
        if (shot[i] != expected[i]) {
            ++wrong;
            first = i;
        }
    }
    return ::testing::AssertionFailure()
           << wrong << " pixels differ; first (" << first % 256 << ", " << first / 256 << ") shows "
           << shot[first] << " instead of " << expected[first];
}

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Also the first use of the server, which starts it in the test process before a viewer is
        // forked; the child then finds the display name ready.
        ASSERT_NE(xServer().display, nullptr) << "Xvfb did not start";
        dir = makeRunDirectory();
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(
            writeFile((dir + "/test.bmp").c_str(), encodeBmp(image, {24, 40, false, false})));
    }

    // Starts the viewer and waits until its window shows the expected image.
    void startShowing() {
        viewer = startViewer(dir, true);
        window = findViewerWindow(10s);
        ASSERT_NE(window, 0U) << "no 256x256 window appeared";
        ASSERT_TRUE(showsExpectedImage(window, expectedGrey(image)));
    }

    void TearDown() override {
        // The pid test matters because kill with -1 would signal every process the user may
        // signal. A viewer that waitForExit has reaped no longer counts as running and is left
        // alone.
        if (viewer.pid > 0 && stillRunning(viewer)) {
            kill(viewer.pid, SIGKILL);
            waitpid(viewer.pid, nullptr, 0);
        }
        if (!dir.empty()) {
            std::error_code ignored;
            // The error_code overload reports failure without throwing, so cleanup can't fail a
            // test.
            std::filesystem::remove_all(dir, ignored);
        }
    }

    Image image = testImage();
    std::string dir;
    Viewer viewer;
    Window window = 0;
};

TEST_F(RealWindow, ShowsTheImageWaitsThroughOtherEventsAndEndsOnKeyPress) {
    startShowing();
    Display *d = xServer().display;
    int x = 0;
    int y = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the window's origin is needed to aim inside
    // it.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);

    XTestFakeMotionEvent(d, -1, x + 128, y + 128, 0);
    XTestFakeMotionEvent(d, -1, x + 20, y + 200, 0);
    for (unsigned button : {1U, 3U, 4U}) {
        XTestFakeButtonEvent(d, button, True, 0);
        XTestFakeButtonEvent(d, button, False, 0);
    }
    // A release with no press before it is built by hand and sent straight to the window; only a
    // press may end the viewer.
    XKeyEvent release = {};
    release.type = KeyRelease;
    release.display = d;
    release.window = window;
    release.root = DefaultRootWindow(d);
    release.keycode = XKeysymToKeycode(d, XK_a);
    release.same_screen = True;
    XSendEvent(d, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&release));
    // Focus goes in, out and in again. It must finish on the viewer, since the space key pressed
    // later goes to the focused window.
    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    // A window mapped over part of the viewer and taken away again exposes that part.
    XSetWindowAttributes cover = {};
    cover.override_redirect = True;
    const Window over =
        XCreateWindow(d, DefaultRootWindow(d), x + 30, y + 30, 100, 100, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &cover);
    XMapRaised(d, over);
    // XSync waits until the server has handled the requests, so the pause counts from when the
    // cover is really mapped.
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    XDestroyWindow(d, over);
    XSync(d, False);

    // Gives the viewer time to handle the events, and to end if one of them wrongly ends it.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(stillRunning(viewer)) << "the viewer ended on an event that is not a key press";
    EXPECT_TRUE(showsExpectedImage(window, expectedGrey(image)));

    // The key is held down until the viewer has ended: the press alone must end it.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), True, 0);
    XSync(d, False);
    EXPECT_EQ(waitForExit(viewer, 10s), 1);
    // The server is shared by all tests, so the key must not stay down after this one.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), False, 0);
    XSync(d, False);
    EXPECT_EQ(readText(dir + "/stderr.txt"), "");
    EXPECT_EQ(readText(dir + "/stdout.txt"), "");
}

TEST_F(RealWindow, WindowCloseRequestEndsWithStatusOne) {
    startShowing();
    Display *d = xServer().display;
    XEvent close = {};
    // The message a window manager sends for a close button: type WM_PROTOCOLS, 32-bit items,
    // WM_DELETE_WINDOW first and a timestamp second. With an empty event mask it goes to the
    // client that created the window.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &close);
    XSync(d, False);
    EXPECT_EQ(waitForExit(viewer, 10s), 1);
}

TEST_F(RealWindow, SigtermEndsWithStatusOne) {
    startShowing();
    kill(viewer.pid, SIGTERM);
    // The status must be 1 from a normal exit; a viewer killed by the signal itself would give
    // 1015.
    EXPECT_EQ(waitForExit(viewer, 10s), 1);
}

TEST_F(RealWindow, WithoutDisplayEndsAtOnceWithStatusOne) {
    viewer = startViewer(dir, false);
    EXPECT_EQ(waitForExit(viewer, 10s), 1);
}

TEST_F(RealWindow, BadBitmapsEndWithStatusOneAndOneLineSayingWhy) {
    struct Case {
        BadBitmap bitmap;
        bool directory;
        bool missing;
    };
    // These two have no bytes to write. Their empty reason means only the form of the message is
    // checked, not its wording.
    std::vector<Case> cases = {{{"missing", {}, ""}, false, true},
                               {{"directory", {}, ""}, true, false}};
    for (BadBitmap &bad : badBitmaps()) {
        cases.push_back({std::move(bad), false, false});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bitmap.name);
        const std::string path = dir + "/test.bmp";
        // Clears the previous case's file, and at first the valid bitmap from SetUp, which the
        // missing case would otherwise open.
        std::remove(path.c_str());
        if (c.directory) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (!c.missing) {
            ASSERT_TRUE(writeFile(path.c_str(), c.bitmap.bytes));
        }
        viewer = startViewer(dir, true);
        EXPECT_EQ(waitForExit(viewer, 20s), 1);
        const std::string err = readText(dir + "/stderr.txt");
        // The output must be one line with the file name in front and some text after it.
        EXPECT_EQ(err.rfind("test.bmp: ", 0), 0U) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_GT(err.size(), std::string("test.bmp: \n").size()) << err;
        if (*c.bitmap.reason != '\0') {
            EXPECT_EQ(err, std::string("test.bmp: ") + c.bitmap.reason + "\n");
        }
        if (c.directory) {
            rmdir(path.c_str());
        }
    }
}

// sdf-export --corner writes, pixel for pixel, what the window shows for the same bitmap: the
// bundled sample, this test's image in several BMP layouts, the disk whose propagation is
// inexact at some cells, and a one-class bitmap.
TEST_F(RealWindow, ExporterCornerOutputIsWhatTheWindowShows) {
    std::ifstream sampleFile(SAMPLE_PATH, std::ios::binary);
    const std::vector<uint8_t> sample((std::istreambuf_iterator<char>(sampleFile)),
                                      std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
    const Image disk = whiteOnBlack(256, 256, disk60Pixels(256, 256));
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } bitmaps[] = {
        {"bundled sample", sample},
        {"test image, 24 bits", encodeBmp(image, {24, 40, false, false})},
        {"test image, 8 bits top-down", encodeBmp(image, {8, 40, true, false})},
        {"test image, 32 bits", encodeBmp(image, {32, 124, false, false})},
        {"disk of radius 60, 1 bit", encodeBmp(disk, {1, 40, false, false})},
        {"all bright", encodeBmp(solidImage(256, 256, 0x00FF00), {24, 40, false, false})},
    };
    for (const auto &bitmap : bitmaps) {
        SCOPED_TRACE(bitmap.name);
        ASSERT_FALSE(bitmap.bytes.empty());
        ASSERT_TRUE(writeFile((dir + "/test.bmp").c_str(), bitmap.bytes));
        const std::string exported = dir + "/corner.png";
        const std::string command =
            std::string(EXPORT_PATH) + " --corner '" + dir + "/test.bmp' '" + exported + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The samples come row by row from the top, the order in which screenshot collects its
        // pixels, so the two can be compared directly.
        const ReadBackPng png = readGreyPng(exported);
        ASSERT_TRUE(png.read);
        ASSERT_EQ(png.width, 256);
        ASSERT_EQ(png.height, 256);

        viewer = startViewer(dir, true);
        window = findViewerWindow(10s);
        ASSERT_NE(window, 0U) << "no 256x256 window appeared";
        EXPECT_TRUE(
            showsExpectedImage(window, std::vector<int>(png.samples.begin(), png.samples.end())));
        // The viewer must be gone before the next round, or findViewerWindow could pick its window
        // instead of the new one.
        kill(viewer.pid, SIGTERM);
        EXPECT_EQ(waitForExit(viewer, 10s), 1);
    }
}

} // namespace

} // namespace sdf
