// The viewer's path from a bitmap file to the window surface, in process on SDL's dummy
// video driver: load, conversion, seeding, both propagations and the grey image.
#include "bmp_writer.h"
#include "dummy_window.h"
#include "load_bitmap.h"
#include "render_signed_distance.h"
#include "show_signed_distance.h"
#include "surface_pixels.h"
#include "vector_field.h"
#include "viewer_fields.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace sdf {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// The process id keeps test processes that run at the same time from overwriting each other's
// file. Within one process the name stays the same, which works because runPipeline removes the
// file before it returns.
std::string bitmapPath() {
    return std::string(::testing::TempDir()) + "pipeline_" + std::to_string(getpid()) + ".bmp";
}

// What one run leaves behind. When loaded is false, error carries the loader's text and grey stays
// empty, so a test has to assert loaded before it looks at any level.
struct Outcome {
    bool loaded;
    std::string error;
    std::vector<int> grey; // 256x256 grey levels of the window, -1 where red, green, blue differ
};

// Writes the bytes to a file and runs them through the viewer's steps into the window surface.
Outcome runPipeline(const std::vector<uint8_t> &bytes) {
    SDL_Surface *window = dummyWindow();
    EXPECT_NE(window, nullptr) << SDL_GetError();
    const std::string path = bitmapPath();
    EXPECT_TRUE(writeFile(path.c_str(), bytes));
    LoadedBitmap bitmap = {};
    Error error = {};
    // Braced initialisers are evaluated left to right, so loadBitmapAtLeast has already filled
    // error when error.text is copied into the outcome. Swapping the first two members of Outcome
    // would copy the text before the load had run.
    Outcome outcome = {loadBitmapAtLeast(SDL_RWFromFile(path.c_str(), "rb"), window->format,
                                         kFieldSize, bitmap, error),
                       error.text,
                       {}};
    // Removed ahead of the check on loaded, so that a bitmap the loader refuses leaves no file
    // behind either.
    std::remove(path.c_str());
    if (!outcome.loaded) {
        return outcome;
    }
    // The two fields are not created here: every run in the process works on the same pair, so a
    // result must not depend on what the previous bitmap left in them.
    showSignedDistance(bitmap.converted, window, brightField, darkField);
    SDL_FreeSurface(bitmap.converted);
    SDL_FreeSurface(bitmap.loaded);

    // The loop reads pixel memory directly through surfaceRow, so the surface stays locked until
    // the last row has been read.
    SDL_LockSurface(window);
    for (int y = 0; y < kFieldSize; ++y) {
        for (int x = 0; x < kFieldSize; ++x) {
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(surfaceRow(window, y)[x], window->format, &r, &g, &b);
            // Rows are appended top to bottom and each from left to right, the order greyAt counts
            // on. The -1 lies outside 0 to 255, so a pixel with any tint fails whatever level a
            // test expects.
            outcome.grey.push_back(r == g && g == b ? g : -1);
        }
    }
    SDL_UnlockSurface(window);
    return outcome;
}

// Row-major lookup without a range check: x and y must lie in 0 to kFieldSize - 1, and the run
// must have loaded its bitmap.
int greyAt(const Outcome &o, int x, int y) {
    return o.grey[static_cast<size_t>(y) * kFieldSize + x];
}

// A deliberate subset of everyBmpLayout(): the three layouts the viewer must classify alike,
// 24-bit, 8-bit paletted and 32-bit, for tests that run the whole path many times. That every
// layout of the table loads to the same greens is LoadBitmap.EveryLayoutKeepsEachPixelsGreen's.
const BmpLayout kThreeLayoutsSubset[] = {
    {24, 40, false, false}, {8, 40, false, false}, {32, 40, false, false}};

TEST(ViewerPipeline, GreenDecidesTheClassAtThreshold128) {
    // The rows pin the limit from both sides and show that red and blue have no say: 0x008000 has
    // green 128 and is bright, while 0xFF7FFF has green 127 and is dark despite full red and blue.
    const struct {
        uint32_t rgb;
        bool bright;
    } colours[] = {{kWhite, true},    {0x00FF00, true},  {0x808080, true},
                   {0x008000, true},  {kBlack, false},   {0xFF0000, false},
                   {0x0000FF, false}, {0x7F7F7F, false}, {0xFF7FFF, false}};
    for (const BmpLayout &layout : kThreeLayoutsSubset) {
        for (const auto &c : colours) {
            // A 2x2 block of the colour on the opposite class shows which class it took.
            Image image = solidImage(256, 256, c.bright ? kBlack : kWhite);
            // Offsets from (100, 100) in a 256 wide image: itself, its right neighbour, and the
            // two pixels below them.
            for (size_t i : {0, 1, 256, 257}) {
                image.pixels[static_cast<size_t>(100 * 256 + 100) + i] = c.rgb;
            }
            const Outcome o = runPipeline(encodeBmp(image, layout));
            ASSERT_TRUE(o.loaded) << o.error;
            // Every pixel of the block touches the other class, so its distance is 1 and its level
            // 128 + 3 or 128 - 3. A colour put in the wrong class would merge with its
            // surroundings and give a uniform 0 or 255 instead.
            EXPECT_EQ(greyAt(o, 100, 100), c.bright ? 131 : 125)
                << std::hex << "colour " << c.rgb << std::dec << ", " << layout.bitsPerPixel
                << " bits";
            // The diagonal neighbour is √2 away, which truncates to 1, so it takes the first step
            // on the other side of 128.
            EXPECT_EQ(greyAt(o, 99, 99), c.bright ? 125 : 131);
        }
    }
}

TEST(ViewerPipeline, UniformBitmapsGiveWhiteOrBlackEverywhere) {
    for (const auto &[rgb, grey] : {std::pair{kWhite, 255}, std::pair{kBlack, 0}}) {
        const Outcome o = runPipeline(encodeBmp(solidImage(256, 256, rgb), kThreeLayoutsSubset[0]));
        ASSERT_TRUE(o.loaded) << o.error;
        for (int level : o.grey) {
            ASSERT_EQ(level, grey);
        }
    }
}

// Grey level of column x when columns 0..127 are dark and 128..255 bright.
int halfSplitGrey(int x) {
    // The border lies between columns 127 and 128, so both are at distance 1: 131 and 125. Column
    // 169 is 42 away and gives 254; column 170 would give 257 and is held at 255. On the dark side
    // column 86 gives 2, and column 85 would give -1 and is held at 0.
    return x >= 128 ? std::min(255, 128 + 3 * (x - 127)) : std::max(0, 128 - 3 * (128 - x));
}

TEST(ViewerPipeline, HalfSplitRowsFollowTheDistanceToTheBorder) {
    // Levels written out as numbers, so that a mistake in halfSplitGrey itself cannot go
    // unnoticed.
    const int spotChecks[][2] = {{0, 0},     {85, 0},    {86, 2},    {127, 125}, {128, 131},
                                 {137, 158}, {169, 254}, {170, 255}, {255, 255}};
    for (const int32_t width : {256, 512}) {
        for (const BmpLayout &layout : kThreeLayoutsSubset) {
            // Beyond the top-left 256x256 the 512x300 bitmap holds noise that must not matter.
            Image image = solidImage(width, width == 256 ? 256 : 300, kBlack);
            std::mt19937 noise(7);
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const bool outside = x >= 256 || y >= 256;
                    // The generator is drawn from only outside the top-left square, so the 256
                    // wide image uses no noise at all. The fixed seed gives each layout the same
                    // 512x300 picture.
                    const bool bright = outside ? (noise() & 1U) != 0 : x >= 128;
                    image.pixels[static_cast<size_t>(y) * width + x] = bright ? kWhite : kBlack;
                }
            }
            const Outcome o = runPipeline(encodeBmp(image, layout));
            ASSERT_TRUE(o.loaded) << o.error;
            for (int y = 0; y < kFieldSize; ++y) {
                for (int x = 0; x < kFieldSize; ++x) {
                    ASSERT_EQ(greyAt(o, x, y), halfSplitGrey(x))
                        << "(" << x << ", " << y << "), width " << width << ", "
                        << layout.bitsPerPixel << " bits";
                }
            }
            for (const auto &check : spotChecks) {
                // All rows of the picture are alike, so any one row serves for the spot checks.
                EXPECT_EQ(greyAt(o, check[0], 17), check[1]) << "column " << check[0];
            }
        }
    }
}

TEST(ViewerPipeline, GreyLevelsFollowTruncatedDistances) {
    Image image = solidImage(256, 256, kWhite);
    image.pixels[100 * 256 + 100] = kBlack;
    const Outcome brightAround = runPipeline(encodeBmp(image, kThreeLayoutsSubset[0]));
    ASSERT_TRUE(brightAround.loaded) << brightAround.error;
    // The distance is truncated before it is scaled: (102, 101) is √5 from the black pixel, which
    // counts as 2 and gives 134, not 135. (103, 104) is exactly 5 away and gives 143. The black
    // pixel itself is 1 away from white, hence 125.
    const struct {
        int x, y, grey;
    } brightCases[] = {{100, 100, 125}, {101, 100, 131}, {100, 99, 131},  {101, 101, 131},
                       {99, 99, 131},   {102, 101, 134}, {103, 104, 143}, {97, 96, 143},
                       {110, 100, 158}, {142, 100, 254}, {143, 100, 255}, {100, 58, 254}};
    for (const auto &c : brightCases) {
        EXPECT_EQ(greyAt(brightAround, c.x, c.y), c.grey) << "(" << c.x << ", " << c.y << ")";
    }

    image = solidImage(256, 256, kBlack);
    image.pixels[100 * 256 + 100] = kWhite;
    const Outcome darkAround = runPipeline(encodeBmp(image, kThreeLayoutsSubset[0]));
    ASSERT_TRUE(darkAround.loaded) << darkAround.error;
    // The same geometry with the classes exchanged, so levels fall with distance: 10 away gives
    // 98, 42 away gives 2, and 43 away would give -1 and is held at 0.
    const struct {
        int x, y, grey;
    } darkCases[] = {{100, 100, 131}, {101, 100, 125}, {102, 101, 122},
                     {110, 100, 98},  {142, 100, 2},   {143, 100, 0},
                     {100, 143, 0},   {58, 100, 2},    {57, 100, 0}};
    for (const auto &c : darkCases) {
        EXPECT_EQ(greyAt(darkAround, c.x, c.y), c.grey) << "(" << c.x << ", " << c.y << ")";
    }
}

TEST(ViewerPipeline, OnlyBlackWhiteAndSteppedGreysOccur) {
    // 128 is left out on purpose: a pixel is at least 1 away from the other class, so no level can
    // sit on the middle. Steps end at 42, since 43 already passes both limits and ends as 0 or
    // 255.
    std::set<int> allowed = {0, 255};
    for (int k = 1; k <= 42; ++k) {
        allowed.insert(128 + 3 * k);
        allowed.insert(128 - 3 * k);
    }
    std::mt19937 random(11);
    // Percentages of white pixels: a few bright ones in the dark, an even mix, and a few dark ones
    // in the bright, so both long and short distances occur on either side.
    for (int density : {2, 50, 98}) {
        Image image = solidImage(256, 256, kBlack);
        for (uint32_t &p : image.pixels) {
            p = static_cast<int>(random() % 100) < density ? kWhite : kBlack;
        }
        const Outcome o = runPipeline(encodeBmp(image, kThreeLayoutsSubset[1]));
        ASSERT_TRUE(o.loaded) << o.error;
        for (int level : o.grey) {
            ASSERT_TRUE(allowed.count(level) == 1) << "grey " << level << ", density " << density;
        }
    }
}

TEST(SignedDistanceGrey, TruncatesRootsAndLimitsTheLevel) {
    // Values next to perfect squares catch rounding up: 1848 is one short of 43² and must still
    // give 42. The two largest are 2 x 9999² and 2 x 9998², squared diagonals.
    const struct {
        int32_t squared, distance;
    } roots[] = {{0, 0},
                 {1, 1},
                 {2, 1},
                 {3, 1},
                 {4, 2},
                 {5, 2},
                 {24, 4},
                 {25, 5},
                 {1848, 42},
                 {1849, 43},
                 {199960002, 14140},
                 {199920008, 14139}};
    for (const auto &r : roots) {
        EXPECT_EQ(truncatedDistance(r.squared), r.distance) << r.squared;
    }
    // These arguments are distances already, not squares. The first raises the level from 128 and
    // the second lowers it, each multiplied by scale: 23170 against 23169 at scale 5 gives 133.
    // Large distances with scale 255 reach millions before the limit applies, so narrowing to a
    // byte too early would show.
    const struct {
        int32_t dark, bright, scale, grey;
    } levels[] = {
        {0, 0, 3, 128},       {1, 0, 3, 131},     {0, 1, 3, 125},        {42, 0, 3, 254},
        {43, 0, 3, 255},      {0, 42, 3, 2},      {0, 43, 3, 0},         {14140, 0, 3, 255},
        {0, 14140, 3, 0},     {1, 0, 1, 129},     {127, 0, 1, 255},      {0, 128, 1, 0},
        {0, 127, 1, 1},       {1, 0, 127, 255},   {0, 1, 127, 1},        {0, 1, 255, 0},
        {23170, 0, 255, 255}, {0, 23170, 255, 0}, {23170, 23169, 5, 133}};
    for (const auto &l : levels) {
        EXPECT_EQ(signedDistanceGrey(l.dark, l.bright, l.scale), l.grey)
            << l.dark << " " << l.bright << " x" << l.scale;
    }
    EXPECT_EQ(truncatedDistance(int64_t{536870912}), 23170); // 2 x 16384², past 32 bits
    EXPECT_EQ(truncatedDistance(int64_t{1073676289}), 32767);
    // 65536² is 2 to the power 32, whose low 32 bits are all zero, so cutting the argument to 32
    // bits would give 0 here.
    EXPECT_EQ(truncatedDistance(int64_t{4294967296}), 65536);
}

} // namespace

} // namespace sdf
