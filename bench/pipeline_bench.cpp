// Benchmarks of the viewer's pipeline on 256x256 images, with OpenCV's distance transforms and
// the straightforward propagation side by side, and the ratios that matter after the table.
#include "bmp_writer.h"
#include "field_pair.h"
#include "load_bitmap.h"
#include "propagate_seeds.h"
#include "propagate_seeds_reference.h"
#include "render_signed_distance.h"
#include "seed_fields.h"
#include "show_signed_distance.h"
#include "test_images.h"
#include "viewer_fields.h"

#include "ratio_reporter.h"
#include <SDL.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace sdf;

namespace {

// Counts as bright in isBrightPixel, since bits 8 to 15 hold 255; the rest of an image made by
// solidImage(256, 256, 0) counts as dark.
constexpr uint32_t kBright = 0xFFFFFF;
constexpr int kRepetitions = 9;

struct Case {
    std::string name;
    Image image; // bright pixels seed brightField, dark ones darkField
};

// Takes a plain function pointer, so only functions and lambdas without captures fit; the seed
// list of six_seeds is declared inside its lambda for that reason. Pixels lie row after row: (20,
// 30) is at 30 * 256 + 20 = 7700.
Image imageWhere(bool (*isBright)(int32_t, int32_t)) {
    Image image = solidImage(256, 256, 0);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            if (isBright(x, y)) {
                image.pixels[static_cast<size_t>(y) * 256 + x] = kBright;
            }
        }
    }
    return image;
}

// Each name ends a benchmark's name and is the key by which main finds the medians again, so names
// must stay distinct. The last two cases are the extremes: in no_seed the bright field has no seed
// at all, in seeds_only every bright cell is one and the dark field has none.
std::vector<Case> cases() {
    return {
        {"disk", imageWhere(insideDisk60)},
        {"complement", imageWhere([](int32_t x, int32_t y) { return !insideDisk60(x, y); })},
        {"noise50", whiteOnBlack(256, 256, noisePixels(256))},
        {"six_seeds", imageWhere([](int32_t x, int32_t y) {
             const int32_t seeds[][2] = {{20, 30},  {200, 17},  {128, 128},
                                         {60, 220}, {240, 240}, {97, 75}};
             return std::any_of(std::begin(seeds), std::end(seeds),
                                [x, y](const auto &s) { return x == s[0] && y == s[1]; });
         })},
        {"no_seed", imageWhere([](int32_t, int32_t) { return false; })},
        {"seeds_only", imageWhere([](int32_t, int32_t) { return true; })},
    };
}

// Judges by bits 8 to 15 alone; the shift binds tighter than the mask. 0x008000 gives 128 and is
// bright, 0x007F00 gives 127 and is dark.
bool isBrightPixel(const Image &image, size_t i) {
    return (image.pixels[i] >> 8U & 0xFFU) >= 128;
}

// The two seeded fields of an image, as seedFields leaves them. Not a FieldPair: these are the
// viewer's fixed-size VectorFields, the static arrays that propagateSeeds(VectorField &) and
// the plain procedure take by reference, so that the benchmark times the viewer's own path.
struct SeededPair {
    VectorField bright;
    VectorField dark;
};

// Every cell becomes a seed in exactly one of the two fields and far in the other. The image must
// have at least as many pixels as a field has cells, in the same row order.
void seedPair(const Image &image, SeededPair &pair) {
    for (size_t i = 0; i < pair.bright.size(); ++i) {
        const bool bright = isBrightPixel(image, i);
        pair.bright[i] = bright ? kSeedVector : kFarVector;
        pair.dark[i] = bright ? kFarVector : kSeedVector;
    }
}

// The surface is made once, on the first call, and later calls return the same one. It belongs to
// SDL, so callers must not free it.
SDL_Surface *window() {
    static SDL_Surface *surface = [] {
        // Must come before SDL_Init, which reads the variable to choose its video driver; the
        // dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) == -1) {
            std::abort();
        }
        return SDL_SetVideoMode(kFieldSize, kFieldSize, 32, SDL_SWSURFACE);
    }();
    return surface;
}

// The bitmap as SDL_LoadBMP_RW gives it, from the image's 24-bit BMP file.
SDL_Surface *loadedBitmap(const Image &image) {
    const std::vector<uint8_t> bytes = encodeBmp(image, {24, 40, false, false});
    // The final 1 makes SDL close the stream. The surface holds its own pixels, so the bytes may
    // go when this function returns; the caller owns the surface.
    return SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
}

// Times `body` on fresh copies of the seeded pair; copying is not timed.
template <typename Body>
void timeOnCopies(benchmark::State &state, const SeededPair &seeded, Body body) {
    // Each benchmark body is a lambda type of its own and so gets its own instance of this pair.
    static SeededPair work;
    for (auto _ : state) {
        state.PauseTiming();
        // The body propagates in place, so without a new copy the second iteration would start
        // from finished fields and time different work.
        work = seeded;
        state.ResumeTiming();
        body(work);
        benchmark::ClobberMemory();
    }
}

// The benchmarks registered here run only after this function has returned, so their lambdas
// capture by value: the shared pointer keeps the seeded pair alive, the cv::Mat copies share
// counted pixels, and the SDL surfaces have to stay valid until the last run.
void registerCase(const Case &c) {
    auto seeded = std::make_shared<SeededPair>();
    seedPair(c.image, *seeded);
    cv::Mat brightMask(256, 256, CV_8U);
    for (size_t i = 0; i < seeded->bright.size(); ++i) {
        // A newly created cv::Mat has no gaps between its rows, so the index i means the same
        // pixel here as in the image and in the fields.
        brightMask.data[i] = isBrightPixel(c.image, i) ? 255 : 0;
    }
    // Swaps the two mask values: 255 becomes 0 and 0 becomes 255.
    cv::Mat darkMask = 255 - brightMask;
    const auto reg = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    };

    reg("propagate_one/" + c.name, [seeded](benchmark::State &s) {
        timeOnCopies(s, *seeded, [](SeededPair &p) { propagateSeeds(p.bright); });
    });
    reg("propagate_pair/" + c.name, [seeded](benchmark::State &s) {
        timeOnCopies(s, *seeded, [](SeededPair &p) {
            propagateSeeds(p.dark);
            propagateSeeds(p.bright);
        });
    });
    // The pair seeded inside the timed loop from the 8-bit mask that OpenCV takes, as OpenCV's
    // time includes its pass over the mask.
    reg("pair_with_seeding/" + c.name, [brightMask](benchmark::State &s) {
        static SeededPair work;
        for (auto _ : s) {
            // Seeding rewrites every cell in each iteration, so no untimed copy is needed here,
            // unlike in timeOnCopies.
            for (size_t i = 0; i < work.bright.size(); ++i) {
                const bool bright = brightMask.data[i] != 0;
                work.bright[i] = bright ? kSeedVector : kFarVector;
                work.dark[i] = bright ? kFarVector : kSeedVector;
            }
            propagateSeeds(work.dark);
            propagateSeeds(work.bright);
            benchmark::ClobberMemory();
        }
    });
    // The path of the project's other programs at this size: a FieldPair (packed fields) seeded
    // row by row from the same mask by seedPairRow, as sdf-export seeds the rows it decodes, and
    // both fields propagated together on one thread.
    reg("packed_pair_with_seeding/" + c.name, [brightMask](benchmark::State &s) {
        // The fields and the row buffers are allocated before the loop, so their allocation is not
        // timed.
        FieldPair pair;
        if (!allocateFieldPair(kFieldSize, kFieldSize, pair)) {
            s.SkipWithError("not enough memory for the fields");
            return;
        }
        std::vector<std::byte> darkRows(propagationRowsSize(kFieldSize));
        std::vector<std::byte> brightRows(propagationRowsSize(kFieldSize));
        for (auto _ : s) {
            for (int32_t y = 0; y < kFieldSize; ++y) {
                const auto *mask = brightMask.ptr<uint8_t>(y);
                seedPairRow(pair, y, [mask](int32_t x) { return mask[x] != 0; });
            }
            propagateSeedPair(packedDarkView(pair), packedBrightView(pair), darkRows.data(),
                              brightRows.data());
            benchmark::ClobberMemory();
        }
    });
    reg("straightforward_pair/" + c.name, [seeded](benchmark::State &s) {
        timeOnCopies(s, *seeded, [](SeededPair &p) {
            propagateSeedsReference(p.dark);
            propagateSeedsReference(p.bright);
        });
    });
    // For every bright pixel the distance to the nearest dark one, and the other way round.
    const auto openCvPair = [brightMask, darkMask](int mask) {
        return [brightMask, darkMask, mask](benchmark::State &s) {
            // Declared outside the loop: the first iteration allocates the results, and later ones
            // reuse them because size and type stay the same.
            cv::Mat toDark;
            cv::Mat toBright;
            for (auto _ : s) {
                cv::distanceTransform(brightMask, toDark, cv::DIST_L2, mask, CV_32F);
                cv::distanceTransform(darkMask, toBright, cv::DIST_L2, mask, CV_32F);
                benchmark::DoNotOptimize(toDark.data);
                benchmark::DoNotOptimize(toBright.data);
            }
        };
    };
    // The precise mask gives exact distances, the 5x5 mask faster approximations, so main compares
    // only with the exact one.
    reg("opencv_exact_pair/" + c.name, openCvPair(cv::DIST_MASK_PRECISE));
    reg("opencv_mask5_pair/" + c.name, openCvPair(cv::DIST_MASK_5));

    SDL_Surface *loaded = loadedBitmap(c.image);
    // Converted to the window's pixel format in advance, so seed_fields and render do not time the
    // conversion; whole_path does it inside its loop.
    SDL_Surface *converted = SDL_ConvertSurface(loaded, window()->format, 0);
    reg("seed_fields/" + c.name, [converted](benchmark::State &s) {
        for (auto _ : s) {
            SDL_LockSurface(converted);
            seedFields(converted, brightField, darkField);
            SDL_UnlockSurface(converted);
            benchmark::ClobberMemory();
        }
    });
    reg("render/" + c.name, [converted](benchmark::State &s) {
        // brightField and darkField are shared by all cases and also written by other benchmarks,
        // so this one fills them for its own image before the timed loop, which then covers
        // rendering alone.
        SDL_LockSurface(converted);
        seedFields(converted, brightField, darkField);
        SDL_UnlockSurface(converted);
        propagateSeeds(darkField);
        propagateSeeds(brightField);
        for (auto _ : s) {
            renderSignedDistance(window(), brightField, darkField);
        }
    });
    reg("whole_path/" + c.name, [loaded](benchmark::State &s) {
        for (auto _ : s) {
            // Each iteration works on a new surface converted from the loaded bitmap; the
            // conversion and the freeing are part of the measured time.
            SDL_Surface *copy = SDL_ConvertSurface(loaded, window()->format, 0);
            showSignedDistance(copy, window(), brightField, darkField);
            SDL_FreeSurface(copy);
        }
    });
}

} // namespace

int main(int argc, char **argv) {
    // Keeps OpenCV to one thread, so that its times compare with propagation on one thread.
    cv::setNumThreads(1);
    // Sets up SDL before any benchmark is registered or timed.
    window();
    const std::vector<Case> all = cases();
    for (const Case &c : all) {
        registerCase(c);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedians: project pair / OpenCV exact pair, project pair / straightforward "
                "pair, pair with seeding from the mask / OpenCV exact pair (the viewer's "
                "VectorFields, then the packed FieldPair)\n");
    for (const Case &c : all) {
        // Builds the name used at registration, such as propagate_pair/disk; a prefix changed in
        // registerCase must be changed here too.
        const auto median = [&reporter, &c](const char *what) {
            return reporter.median(std::string(what) + "/" + c.name);
        };
        const double pair = median("propagate_pair");
        const double exact = median("opencv_exact_pair");
        const double plain = median("straightforward_pair");
        const double seeding = median("pair_with_seeding");
        const double packed = median("packed_pair_with_seeding");
        // A case is left out unless all five medians are positive, which also keeps the divisors
        // from being zero. A ratio below 1 means the project is faster: 300 us against 600 us
        // prints 0.50.
        if (pair > 0 && exact > 0 && plain > 0 && seeding > 0 && packed > 0) {
            std::printf("%-11s %7.1f us  vs OpenCV exact %7.1f us: %.2f   vs straightforward "
                        "%7.1f us: %.2f   with seeding %7.1f us: %.2f   packed with seeding "
                        "%7.1f us: %.2f\n",
                        c.name.c_str(), pair, exact, pair / exact, plain, pair / plain, seeding,
                        seeding / exact, packed, packed / exact);
        }
    }
    benchmark::Shutdown();
    return 0;
}
