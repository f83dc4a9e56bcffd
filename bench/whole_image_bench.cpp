// Benchmarks on whole images of 256x256 to 4096x4096 pixels: the propagation and the exact
// distance transform on both classes beside OpenCV's precise one, the sub-pixel distances of an
// anti-aliased image beside the default mode's propagation of the same image, and the ratio
// lines after the table. A case is a function of the benchmark state and the image, registered
// in the table in main.
#include "coverage_field.h"
#include "exact_distance.h"
#include "field_pair.h"
#include "propagate_seeds.h"
#include "whole_images.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace sdf;

namespace {

constexpr int kRepetitions = 9;
constexpr int32_t kSides[] = {256, 1024, 4096};

using ImageCase = void (*)(benchmark::State &, WholeImage &);

// The two fields a case propagates and a working row for each.
struct PairWork {
    FieldPair fields;
    std::vector<std::byte> darkRows;
    std::vector<std::byte> brightRows;
};

// False, with the case skipped, where there is not the memory for them.
bool allocatePairWork(benchmark::State &state, int32_t side, PairWork &work) {
    if (!allocateFieldPair(side, side, work.fields)) {
        state.SkipWithError("not enough memory for the fields");
        return false;
    }
    work.darkRows.resize(propagationRowsSize(side));
    work.brightRows.resize(propagationRowsSize(side));
    return true;
}

// Both fields seeded from the 8-bit image, row by row as sdf-export's reader hands them on.
void seedFromPixels(const WholeImage &image, FieldPair &fields) {
    const uint8_t *pixels = image.pixels.data();
    const auto side = static_cast<size_t>(image.side);
    for (int32_t y = 0; y < image.side; ++y) {
        const uint8_t *row = pixels + static_cast<size_t>(y) * side;
        seedPairRow(fields, y, [row](int32_t x) { return row[x] != 0; });
    }
}

void propagateInterleaved(PairWork &work) {
    visitFields(work.fields, [&work](auto dark, auto bright) {
        propagateSeedPair(dark, bright, work.darkRows.data(), work.brightRows.data());
    });
}

// Each time on fresh copies of the image's seeded fields, copied outside the timing.
template <typename Propagate>
void onFreshCopies(benchmark::State &state, WholeImage &image, Propagate propagate) {
    PairWork work;
    if (!allocatePairWork(state, image.side, work)) {
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        copyFieldPair(image.seeded, work.fields);
        state.ResumeTiming();
        propagate(work);
        benchmark::ClobberMemory();
    }
}

// Both fields propagated, dark then bright as the viewer and sdf-export run them.
void propagationPair(benchmark::State &state, WholeImage &image) {
    onFreshCopies(state, image, [](PairWork &work) {
        visitFields(work.fields, [&work](auto dark, auto bright) {
            propagateSeeds(dark, work.darkRows.data());
            propagateSeeds(bright, work.darkRows.data());
        });
    });
}

// Both fields propagated together on one thread, their rows interleaved.
void interleavedPair(benchmark::State &state, WholeImage &image) {
    onFreshCopies(state, image, propagateInterleaved);
}

// The interleaved pair with the fields seeded from the image inside the timed loop, as OpenCV's
// time includes its pass over the mask.
void interleavedPairWithSeeding(benchmark::State &state, WholeImage &image) {
    PairWork work;
    if (!allocatePairWork(state, image.side, work)) {
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        seedFromPixels(image, work.fields);
        propagateInterleaved(work);
        benchmark::ClobberMemory();
    }
}

// The memory floor of any two-pass propagation of both fields in the form they are stored in:
// every cell of both read and written top to bottom, then bottom to top, with nothing computed
// but a change the compiler cannot see through.
template <typename View> void streamBoth(benchmark::State &state, View dark, View bright) {
    const size_t cells = cellCount(dark);
    int32_t change = 0;
    benchmark::DoNotOptimize(change);
    using Offset = decltype(dark.cells->offsetX);
    const auto flip = static_cast<Offset>(change);
    for ([[maybe_unused]] auto _ : state) {
        for (size_t i = 0; i < cells; ++i) {
            dark.cells[i].offsetX ^= flip;
            bright.cells[i].offsetX ^= flip;
        }
        for (size_t i = cells; i-- > 0;) {
            dark.cells[i].offsetY ^= flip;
            bright.cells[i].offsetY ^= flip;
        }
        benchmark::ClobberMemory();
    }
}

void streamingFloor(benchmark::State &state, WholeImage &image) {
    PairWork work;
    if (!allocatePairWork(state, image.side, work)) {
        return;
    }
    copyFieldPair(image.seeded, work.fields);
    visitFields(work.fields, [&state](auto dark, auto bright) { streamBoth(state, dark, bright); });
}

// For every cell the squared distance to the nearest bright pixel, then to the nearest dark one.
void exactPair(benchmark::State &state, WholeImage &image) {
    const size_t cells = image.pixels.size();
    std::vector<std::byte> rows(exactRowsSize(image.side, image.side));
    std::vector<int32_t> toBright(cells);
    std::vector<int32_t> toDark(cells);
    for ([[maybe_unused]] auto _ : state) {
        visitFields(image.seeded, [&](auto dark, auto bright) {
            exactSquaredDistances(bright, toBright.data(), rows.data());
            exactSquaredDistances(dark, toDark.data(), rows.data());
        });
        benchmark::DoNotOptimize(toBright.data());
        benchmark::DoNotOptimize(toDark.data());
        benchmark::ClobberMemory();
    }
}

// For every bright pixel the distance to the nearest dark one, and the other way round.
void openCvPrecisePair(benchmark::State &state, WholeImage &image) {
    const cv::Mat brightMask(image.side, image.side, CV_8U, image.pixels.data());
    const cv::Mat darkMask = 255 - brightMask;
    cv::Mat toDark;
    cv::Mat toBright;
    for ([[maybe_unused]] auto _ : state) {
        cv::distanceTransform(brightMask, toDark, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        cv::distanceTransform(darkMask, toBright, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        benchmark::DoNotOptimize(toDark.data);
        benchmark::DoNotOptimize(toBright.data);
    }
}

constexpr int32_t kCoverageSides[] = {1024, 4096};
constexpr int32_t kDownsampleSide = 4096;
constexpr int32_t kDownsampleFactor = 16;

// The font of the anti-aliased text image.
constexpr const char *kTextFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// side x side coverages: lines of words of mixed sizes (line heights side / 110 to side / 21,
// most of them small), DejaVu Sans rasterised by FreeType with anti-aliasing, each pixel the
// covered fraction, the glyphs' coverages joined by their maximum; from a fixed seed. Empty
// when the font cannot be read.
std::vector<uint8_t> textCoverage(int32_t side) {
    std::vector<uint8_t> coverage(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return {};
    }
    if (FT_New_Face(library, kTextFont, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return {};
    }
    static const char *const kWords[] = {
        "Sphinx", "of",    "black", "quartz", "judge",  "my",   "vow",       "The",
        "quick",  "brown", "fox",   "jumps",  "over",   "lazy", "dog",       "Pack",
        "box",    "with",  "five",  "dozen",  "liquor", "jugs", "0123456789"};
    std::mt19937 random(7);
    const int32_t smallest = std::max(6, side / 110);
    const int32_t largest = std::max(smallest + 1, side / 21);
    int32_t baseline = side / 100;
    while (true) {
        // Small sizes three times as often as large ones: the square of a uniform fraction.
        const double u = static_cast<double>(random() % 1000) / 1000.0;
        const auto size = static_cast<int32_t>(smallest + (largest - smallest) * u * u);
        baseline += size + size / 4;
        if (baseline >= side - side / 100) {
            break;
        }
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        int32_t pen = side / 200;
        while (pen < side) {
            const char *word = kWords[random() % std::size(kWords)];
            for (const char *c = word; *c != 0 && pen < side; ++c) {
                if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0) {
                    continue;
                }
                const FT_GlyphSlot glyph = face->glyph;
                const FT_Bitmap &bitmap = glyph->bitmap;
                for (int32_t j = 0; j < static_cast<int32_t>(bitmap.rows); ++j) {
                    const int32_t y = baseline - glyph->bitmap_top + j;
                    for (int32_t i = 0; i < static_cast<int32_t>(bitmap.width); ++i) {
                        const int32_t x = pen + glyph->bitmap_left + i;
                        if (x < 0 || x >= side || y < 0 || y >= side) {
                            continue;
                        }
                        uint8_t &to = coverage[static_cast<size_t>(y) * static_cast<size_t>(side) +
                                               static_cast<size_t>(x)];
                        to = std::max(to, bitmap.buffer[j * bitmap.pitch + i]);
                    }
                }
                pen += static_cast<int32_t>(glyph->advance.x >> 6);
            }
            pen += size / 3;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

// An anti-aliased image, its planes for the propagated form, and the default mode's image of it
// (threshold 128), which the coverage mode is measured against.
struct CoverageImage {
    std::string name;
    std::vector<uint8_t> coverage;
    sdf::CoverageField field;
    WholeImage thresholded;
};

std::shared_ptr<CoverageImage> coverageImage(const char *name, int32_t side,
                                             std::vector<uint8_t> coverage) {
    auto image = std::make_shared<CoverageImage>();
    image->name = name;
    image->coverage = std::move(coverage);
    if (!sdf::allocateCoverageField(side, side, sdf::CoverageForm::propagated, image->field)) {
        std::fprintf(stderr, "not enough memory for the coverage field of %dx%d\n", side, side);
        std::exit(1);
    }
    std::vector<uint8_t> hard(image->coverage.size());
    std::transform(image->coverage.begin(), image->coverage.end(), hard.begin(),
                   [](uint8_t value) { return value >= 128 ? 255 : 0; });
    image->thresholded = seededImage(name, side, std::move(hard));
    return image;
}

// The default mode from the image, as sdf-export runs it on one thread: both fields seeded from
// the thresholded image, completed together, then every pixel's signed distance between centres
// (to the nearest dark pixel less to the nearest bright one), row by row into one row.
void defaultFromImage(benchmark::State &state, WholeImage &image) {
    PairWork work;
    if (!allocatePairWork(state, image.side, work)) {
        return;
    }
    const auto side = static_cast<size_t>(image.side);
    std::vector<float> row(side);
    for ([[maybe_unused]] auto _ : state) {
        seedFromPixels(image, work.fields);
        propagateInterleaved(work);
        visitFields(work.fields, [&](auto dark, auto bright) {
            for (size_t y = 0; y < side; ++y) {
                const auto *toDark = dark.cells + y * side;
                const auto *toBright = bright.cells + y * side;
                for (size_t x = 0; x < side; ++x) {
                    row[x] = std::sqrt(static_cast<float>(squaredLength64(toDark[x]))) -
                             std::sqrt(static_cast<float>(squaredLength64(toBright[x])));
                }
                benchmark::DoNotOptimize(row.data());
            }
        });
        benchmark::ClobberMemory();
    }
}

// The propagated form from the image, as sdf-export runs it on one thread: the coverage copied
// in, the planes prepared, then every pixel's distance, row by row into one row with one row
// work.
void coveragePass(benchmark::State &state, CoverageImage &image) {
    const int32_t side = image.field.width;
    std::vector<float> row(static_cast<size_t>(side));
    sdf::CoverageRowWork work;
    if (!sdf::allocateCoverageRowWork(work)) {
        state.SkipWithError("not enough memory for the row work");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        std::copy(image.coverage.begin(), image.coverage.end(), image.field.coverage.get());
        sdf::prepareCoverageField(image.field);
        const sdf::CoveragePlanes planes = sdf::coveragePlanesOf(image.field);
        for (int32_t y = 0; y < side; ++y) {
            sdf::coverageDistanceRow(planes, y, row.data(), work);
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
}

// --downsample: the planes prepared on the whole image, then each output pixel the distance at
// its block's centre, in output pixels.
void coverageDownsample(benchmark::State &state, CoverageImage &image) {
    const int32_t n = kDownsampleFactor;
    const int32_t outSide = (image.field.width + n - 1) / n;
    std::vector<float> row(static_cast<size_t>(outSide));
    for ([[maybe_unused]] auto _ : state) {
        std::copy(image.coverage.begin(), image.coverage.end(), image.field.coverage.get());
        sdf::prepareCoverageField(image.field);
        const sdf::CoveragePlanes planes = sdf::coveragePlanesOf(image.field);
        for (int32_t j = 0; j < outSide; ++j) {
            for (int32_t i = 0; i < outSide; ++i) {
                row[static_cast<size_t>(i)] =
                    sdf::coverageDistanceBetween(planes, i * n + 0.5 * n, j * n + 0.5 * n) /
                    static_cast<float>(n);
            }
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
}

std::string imageName(const WholeImage &image) {
    return image.name + "/" + std::to_string(image.side);
}

} // namespace

int main(int argc, char **argv) {
    cv::setNumThreads(1);
    const std::pair<const char *, ImageCase> cases[] = {
        {"propagation_pair", propagationPair},
        {"interleaved_pair", interleavedPair},
        {"interleaved_pair_with_seeding", interleavedPairWithSeeding},
        {"streaming_floor", streamingFloor},
        {"exact_pair", exactPair},
        {"opencv_precise_pair", openCvPrecisePair},
    };
    std::vector<std::shared_ptr<WholeImage>> images;
    for (const int32_t side : kSides) {
        images.push_back(std::make_shared<WholeImage>(diskImage(side)));
        images.push_back(std::make_shared<WholeImage>(strokesImage(side)));
        images.push_back(std::make_shared<WholeImage>(noiseImage(side)));
    }
    for (const auto &image : images) {
        for (const auto &[name, run] : cases) {
            benchmark::RegisterBenchmark(
                (std::string(name) + "/" + imageName(*image)).c_str(),
                [image, run = run](benchmark::State &s) { run(s, *image); })
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
    std::vector<std::shared_ptr<CoverageImage>> coverageImages;
    for (const int32_t side : kCoverageSides) {
        coverageImages.push_back(coverageImage("strokes-aa", side, strokesCoverage(side)));
        std::vector<uint8_t> text = textCoverage(side);
        if (text.empty()) {
            std::fprintf(stderr, "no text rows: cannot read %s\n", kTextFont);
        } else {
            coverageImages.push_back(coverageImage("text-aa", side, std::move(text)));
        }
    }
    for (const auto &image : coverageImages) {
        const std::string suffix = "/" + image->name + "/" + std::to_string(image->field.width);
        const auto add = [](const std::string &name, auto run) {
            benchmark::RegisterBenchmark(name.c_str(), run)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        };
        add("propagation_pair" + suffix,
            [image](benchmark::State &s) { propagationPair(s, image->thresholded); });
        add("default_from_image" + suffix,
            [image](benchmark::State &s) { defaultFromImage(s, image->thresholded); });
        add("coverage" + suffix, [image](benchmark::State &s) { coveragePass(s, *image); });
        if (image->field.width == kDownsampleSide) {
            add("coverage_downsample_" + std::to_string(kDownsampleFactor) + suffix,
                [image](benchmark::State &s) { coverageDownsample(s, *image); });
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedians: propagation pair and exact pair / OpenCV precise pair; propagation "
                "time per pixel against the same image at 256x256\n");
    const auto median = [&reporter](const char *what, const WholeImage &image) {
        return reporter.median(std::string(what) + "/" + imageName(image));
    };
    const size_t kinds = images.size() / std::size(kSides);
    for (size_t i = 0; i < images.size(); ++i) {
        const WholeImage &image = *images[i];
        const WholeImage &smallest = *images[i % kinds]; // the same kind at the first side
        const double pair = median("propagation_pair", image);
        const double exact = median("exact_pair", image);
        const double precise = median("opencv_precise_pair", image);
        const double smallPair = median("propagation_pair", smallest);
        if (pair > 0 && exact > 0 && precise > 0 && smallPair > 0) {
            const double perPixel = pair / (double(image.side) * image.side);
            const double smallPerPixel = smallPair / (double(smallest.side) * smallest.side);
            std::printf("%-8s %4dx%-4d propagation / OpenCV precise = %.2f   exact / OpenCV "
                        "precise = %.2f   propagation per pixel / at %dx%d = %.2f\n",
                        image.name.c_str(), image.side, image.side, pair / precise, exact / precise,
                        smallest.side, smallest.side, perPixel / smallPerPixel);
        }
    }
    std::printf(
        "\nmedians: interleaved pair (one thread) with and without seeding from the image / "
        "OpenCV precise pair; ns per pixel of the pair one field after the other, of the "
        "interleaved pair and of the two-field streaming floor (both fields read and "
        "written forward and back)\n");
    for (const auto &image : images) {
        const double interleaved = median("interleaved_pair", *image);
        const double seeding = median("interleaved_pair_with_seeding", *image);
        const double precise = median("opencv_precise_pair", *image);
        const double pair = median("propagation_pair", *image);
        const double floor = median("streaming_floor", *image);
        const double nsPerPixel = 1e3 / (double(image->side) * image->side);
        if (interleaved > 0 && seeding > 0 && precise > 0 && pair > 0 && floor > 0) {
            std::printf(
                "%-8s %4dx%-4d interleaved / OpenCV = %.2f   with seeding / OpenCV = %.2f   "
                "pair %.2f ns/px, interleaved %.2f ns/px, floor %.2f ns/px: interleaved / "
                "floor = %.1f\n",
                image->name.c_str(), image->side, image->side, interleaved / precise,
                seeding / precise, pair * nsPerPixel, interleaved * nsPerPixel, floor * nsPerPixel,
                interleaved / floor);
        }
    }
    std::printf(
        "\nmedians: the coverage mode from the image (the coverage in, the planes prepared, "
        "every pixel's distance) / the default mode from the same image thresholded at "
        "128 (seeding, the pair, every pixel's distance), at most 2; and / the default "
        "mode's propagation pair alone\n");
    for (const auto &image : coverageImages) {
        const std::string name = image->name + "/" + std::to_string(image->field.width);
        const double pair = reporter.median("propagation_pair/" + name);
        const double whole = reporter.median("default_from_image/" + name);
        const double coverage = reporter.median("coverage/" + name);
        const double cells = double(image->field.width) * image->field.height;
        if (whole > 0 && coverage > 0) {
            std::printf("%-10s %4dx%-4d coverage %.2f ns/px / default %.2f ns/px = %.2f",
                        image->name.c_str(), image->field.width, image->field.height,
                        coverage * 1e3 / cells, whole * 1e3 / cells, coverage / whole);
            if (pair > 0) {
                std::printf("   / pair %.2f ns/px = %.2f", pair * 1e3 / cells, coverage / pair);
            }
            std::printf("\n");
        }
        const double down = reporter.median("coverage_downsample_" +
                                            std::to_string(kDownsampleFactor) + "/" + name);
        if (whole > 0 && down > 0) {
            std::printf("%-10s %4dx%-4d --downsample %d to %dx%d %.2f ns/px / default = %.2f\n",
                        image->name.c_str(), image->field.width, image->field.height,
                        kDownsampleFactor, image->field.width / kDownsampleFactor,
                        image->field.height / kDownsampleFactor, down * 1e3 / cells, down / whole);
        }
    }
    benchmark::Shutdown();
    return 0;
}
