// Benchmarks on whole images of 256x256 to 4096x4096 pixels: the propagation and the exact
// distance transform on both classes beside OpenCV's precise one, and the ratio lines after the
// table. A case is a function of the benchmark state and the image, registered in the table in
// main.
#include "exact_distance.h"
#include "field_pair.h"
#include "propagate_seeds.h"
#include "whole_images.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRepetitions = 9;
constexpr int32_t kSides[] = {256, 1024, 4096};

using ImageCase = void (*)(benchmark::State &, WholeImage &);

// Both fields propagated, dark then bright as the viewer and sdf-export run them, each time on
// fresh copies of the seeded fields.
void propagationPair(benchmark::State &state, WholeImage &image) {
    std::vector<std::byte> rows(propagationRowsSize(image.side));
    const size_t cells = image.pixels.size();
    FieldPair work;
    if (!allocateFieldPair(image.side, image.side, work)) {
        state.SkipWithError("not enough memory for the fields");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        std::copy_n(image.seeded.dark.get(), cells, work.dark.get());
        std::copy_n(image.seeded.bright.get(), cells, work.bright.get());
        state.ResumeTiming();
        propagateSeeds(darkView(work), rows.data());
        propagateSeeds(brightView(work), rows.data());
        benchmark::ClobberMemory();
    }
}

// For every cell the squared distance to the nearest bright pixel, then to the nearest dark one.
void exactPair(benchmark::State &state, WholeImage &image) {
    const size_t cells = image.pixels.size();
    std::vector<std::byte> rows(exactRowsSize(image.side, image.side));
    std::vector<int32_t> toBright(cells);
    std::vector<int32_t> toDark(cells);
    for ([[maybe_unused]] auto _ : state) {
        exactSquaredDistances(brightView(image.seeded), toBright.data(), rows.data());
        exactSquaredDistances(darkView(image.seeded), toDark.data(), rows.data());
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

std::string imageName(const WholeImage &image) {
    return image.name + "/" + std::to_string(image.side);
}

} // namespace

int main(int argc, char **argv) {
    cv::setNumThreads(1);
    const std::pair<const char *, ImageCase> cases[] = {
        {"propagation_pair", propagationPair},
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
    benchmark::Shutdown();
    return 0;
}
