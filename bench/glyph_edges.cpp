// How well a 64x64 field of a glyph gives back its outline: the accuracy table of
// scripts/measure-glyph-edges (a measurement, not a test).
//
// Truth: a glyph drawn hard-edged at 1024x1024, on where grey >= 128. Its coverage at 64x64 is the
// 16x16 box filter, round(255 x on / 256). A method turns the coverage into a 64x64 field of
// signed distances in pixels at 64, positive inside; the field is magnified 16x bilinearly (texel
// (i, j) at ((i + 0.5) x 16, (j + 0.5) x 16), clamped at the border) and a 1024 pixel is on where
// the magnified value at its centre is at least the level.
//
// Error of an outline: the boundary of a binary image is its on-pixels with an off 4-neighbour
// (outside the image counts as off). For every boundary pixel of the reconstruction the exact
// distance between centres to the nearest boundary pixel of the truth, and the same the other way;
// the error is the mean of the two means, divided by 16. The contours at d = +1 and d = -2 compare
// {field >= k} with {true field >= k}, the true field being +(D - 0.5) on on-pixels and
// -(D - 0.5) on off-pixels at 1024, D the distance to the nearest pixel of the other class,
// divided by 16.
//
// Usage: glyph_edges coverage GLYPH.png OUT.raw   writes the 64x64 coverage, 8 bits row by row
//        glyph_edges table PEER_DIR GLYPH.png...   prints the table; PEER_DIR holds the peers'
//                                                  fields as NAME.tiny.f32 and NAME.bitmap.f32
//                                                  (32-bit floats, pixels at 64) where they ran
#include "coverage_field.h"
#include "exact_distance.h"
#include "propagate_seeds.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace sdf;

namespace {

constexpr int32_t kTruthSide = 1024;
constexpr int32_t kFieldSide = 64;
constexpr int32_t kMagnification = kTruthSide / kFieldSide;

struct Grey {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> values;
};

using Mask = std::vector<uint8_t>;
using Field = std::vector<float>;

bool readGrey(const char *path, Grey &grey) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    grey.width = static_cast<int32_t>(image.width);
    grey.height = static_cast<int32_t>(image.height);
    grey.values.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, grey.values.data(), 0, nullptr) != 0;
}

std::vector<std::byte> rowsFor(std::size_t bytes) {
    return std::vector<std::byte>(bytes);
}

// The exact squared distance from every pixel to the nearest pixel of the set.
std::vector<int32_t> squaredDistancesTo(const Mask &set, int32_t width, int32_t height) {
    std::vector<SeedVector> cells(set.size());
    const SeedVector far = farVectorFor(width, height);
    for (std::size_t i = 0; i < set.size(); ++i) {
        cells[i] = set[i] != 0 ? kSeedVector : far;
    }
    std::vector<int32_t> squared(set.size());
    std::vector<std::byte> rows = rowsFor(exactRowsSize(width, height));
    exactSquaredDistances({cells.data(), width, height}, squared.data(), rows.data());
    return squared;
}

// +(D - 0.5) on, -(D - 0.5) off: the signed distance to the outline between the two classes.
Field twoLevelShifted(const Mask &on, int32_t width, int32_t height) {
    Mask off(on.size());
    std::transform(on.begin(), on.end(), off.begin(), [](uint8_t v) { return v == 0 ? 1 : 0; });
    const std::vector<int32_t> toOff = squaredDistancesTo(off, width, height);
    const std::vector<int32_t> toOn = squaredDistancesTo(on, width, height);
    Field field(on.size());
    for (std::size_t i = 0; i < on.size(); ++i) {
        const double d = std::sqrt(static_cast<double>(on[i] != 0 ? toOff[i] : toOn[i])) - 0.5;
        field[i] = static_cast<float>(on[i] != 0 ? d : -d);
    }
    return field;
}

Mask boundaryOf(const Mask &m, int32_t width, int32_t height) {
    Mask boundary(m.size(), 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            boundary[i] = m[i] != 0 && (x == 0 || y == 0 || x == width - 1 || y == height - 1 ||
                                        m[i - 1] == 0 || m[i + 1] == 0 || m[i - width] == 0 ||
                                        m[i + width] == 0)
                              ? 1
                              : 0;
        }
    }
    return boundary;
}

// The symmetric mean distance between the boundaries of two binary images, in their pixels.
double outlineError(const Mask &a, const Mask &b, int32_t width, int32_t height) {
    const Mask boundaryA = boundaryOf(a, width, height);
    const Mask boundaryB = boundaryOf(b, width, height);
    const std::vector<int32_t> toA = squaredDistancesTo(boundaryA, width, height);
    const std::vector<int32_t> toB = squaredDistancesTo(boundaryB, width, height);
    double sumA = 0;
    double sumB = 0;
    double countA = 0;
    double countB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (boundaryA[i] != 0) {
            sumA += std::sqrt(static_cast<double>(toB[i]));
            ++countA;
        }
        if (boundaryB[i] != 0) {
            sumB += std::sqrt(static_cast<double>(toA[i]));
            ++countB;
        }
    }
    return countA == 0 || countB == 0 ? 1e9 : 0.5 * (sumA / countA + sumB / countB);
}

// The field at a continuous position, bilinear between the four nearest pixel centres, clamped to
// the outermost centres.
double between(const Field &field, int32_t width, int32_t height, double px, double py) {
    const double u = std::clamp(px - 0.5, 0.0, width - 1.0);
    const double v = std::clamp(py - 0.5, 0.0, height - 1.0);
    const auto x0 = static_cast<int32_t>(u);
    const auto y0 = static_cast<int32_t>(v);
    const int32_t x1 = std::min(x0 + 1, width - 1);
    const int32_t y1 = std::min(y0 + 1, height - 1);
    const double fx = u - x0;
    const double fy = v - y0;
    const auto at = [&](int32_t x, int32_t y) {
        return static_cast<double>(field[static_cast<std::size_t>(y) * width + x]);
    };
    const double top = at(x0, y0) + fx * (at(x1, y0) - at(x0, y0));
    const double bottom = at(x0, y1) + fx * (at(x1, y1) - at(x0, y1));
    return top + fy * (bottom - top);
}

// Each output pixel of a block of n the field at its block's centre, in output pixels: sdf-export's
// --downsample.
Field downsampled(const Field &field, int32_t width, int32_t height, int32_t n) {
    const int32_t outWidth = (width + n - 1) / n;
    const int32_t outHeight = (height + n - 1) / n;
    Field out(static_cast<std::size_t>(outWidth) * outHeight);
    for (int32_t j = 0; j < outHeight; ++j) {
        for (int32_t i = 0; i < outWidth; ++i) {
            out[static_cast<std::size_t>(j) * outWidth + i] =
                static_cast<float>(between(field, width, height, (i + 0.5) * n, (j + 0.5) * n) / n);
        }
    }
    return out;
}

Mask atLeast(const Field &field, float level) {
    Mask m(field.size());
    std::transform(field.begin(), field.end(), m.begin(),
                   [level](float v) { return v >= level ? 1 : 0; });
    return m;
}

Grey boxFiltered(const Mask &on, int32_t width, int32_t height, int32_t factor) {
    Grey grey{width / factor, height / factor, {}};
    grey.values.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (int32_t j = 0; j < grey.height; ++j) {
        for (int32_t i = 0; i < grey.width; ++i) {
            int32_t count = 0;
            for (int32_t y = 0; y < factor; ++y) {
                for (int32_t x = 0; x < factor; ++x) {
                    count += on[static_cast<std::size_t>(j * factor + y) * width +
                                static_cast<std::size_t>(i * factor + x)];
                }
            }
            grey.values[static_cast<std::size_t>(j) * grey.width + i] =
                static_cast<uint8_t>(std::lround(255.0 * count / (factor * factor)));
        }
    }
    return grey;
}

// The project's sub-pixel distances of a coverage image, in either form.
Field coverageField(const Grey &coverage, bool exact) {
    sdf::CoverageField planes;
    if (!sdf::allocateCoverageField(
            coverage.width, coverage.height,
            exact ? sdf::CoverageForm::exact : sdf::CoverageForm::propagated, planes)) {
        std::fprintf(stderr, "not enough memory for %dx%d\n", coverage.width, coverage.height);
        std::exit(1);
    }
    std::copy(coverage.values.begin(), coverage.values.end(), planes.coverage.get());
    sdf::prepareCoverageField(planes);
    const sdf::CoveragePlanes view = sdf::coveragePlanesOf(planes);
    Field field(coverage.values.size());
    for (int32_t y = 0; y < coverage.height; ++y) {
        sdf::coverageDistanceRow(view, y, &field[static_cast<std::size_t>(y) * coverage.width]);
    }
    return field;
}

// sdf-export's default mode on the coverage: threshold 128, both fields propagated, whole-pixel
// lengths between centres.
Field defaultModeField(const Grey &coverage) {
    const std::size_t cells = coverage.values.size();
    std::vector<SeedVector> dark(cells);
    std::vector<SeedVector> bright(cells);
    const SeedVector far = farVectorFor(coverage.width, coverage.height);
    for (std::size_t i = 0; i < cells; ++i) {
        const bool on = coverage.values[i] >= 128;
        bright[i] = on ? kSeedVector : far;
        dark[i] = on ? far : kSeedVector;
    }
    std::vector<std::byte> rows = rowsFor(propagationRowsSize(coverage.width));
    propagateSeeds({dark.data(), coverage.width, coverage.height}, rows.data());
    propagateSeeds({bright.data(), coverage.width, coverage.height}, rows.data());
    Field field(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const auto toDark = static_cast<int32_t>(std::sqrt(double(squaredLength64(dark[i]))));
        const auto toBright = static_cast<int32_t>(std::sqrt(double(squaredLength64(bright[i]))));
        field[i] = static_cast<float>(toDark - toBright);
    }
    return field;
}

struct Truth {
    Mask on;
    Field distances; // in pixels at 1024
};

struct Errors {
    double edge;
    double plus1;
    double minus2;
};

Errors errorsOf(const Truth &truth, const Field &field, bool contours) {
    Field magnified(truth.on.size());
    for (int32_t y = 0; y < kTruthSide; ++y) {
        for (int32_t x = 0; x < kTruthSide; ++x) {
            magnified[static_cast<std::size_t>(y) * kTruthSide + x] =
                static_cast<float>(between(field, kFieldSide, kFieldSide,
                                           (x + 0.5) / kMagnification, (y + 0.5) / kMagnification));
        }
    }
    const auto error = [&](const Mask &a, const Mask &b) {
        return outlineError(a, b, kTruthSide, kTruthSide) / kMagnification;
    };
    Errors errors{error(atLeast(magnified, 0), truth.on), -1, -1};
    if (contours) {
        Field scaled(truth.distances.size());
        std::transform(truth.distances.begin(), truth.distances.end(), scaled.begin(),
                       [](float d) { return d / kMagnification; });
        errors.plus1 = error(atLeast(magnified, 1), atLeast(scaled, 1));
        errors.minus2 = error(atLeast(magnified, -2), atLeast(scaled, -2));
    }
    return errors;
}

bool readTruth(const char *path, Truth &truth) {
    Grey grey;
    if (!readGrey(path, grey) || grey.width != kTruthSide || grey.height != kTruthSide) {
        std::fprintf(stderr, "glyph_edges: %s is not a %dx%d PNG\n", path, kTruthSide, kTruthSide);
        return false;
    }
    truth.on.resize(grey.values.size());
    std::transform(grey.values.begin(), grey.values.end(), truth.on.begin(),
                   [](uint8_t v) { return v >= 128 ? 1 : 0; });
    truth.distances = twoLevelShifted(truth.on, kTruthSide, kTruthSide);
    return true;
}

bool readFloats(const std::string &path, Field &field) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    field.resize(static_cast<std::size_t>(kFieldSide) * kFieldSide);
    const bool complete =
        std::fread(field.data(), sizeof(float), field.size(), file) == field.size();
    std::fclose(file);
    return complete;
}

std::string stemOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

int printTable(const std::string &peerDirectory, int count, char **glyphs) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<Errors>> rows;
    const auto add = [&](const std::string &name, Errors errors) {
        if (rows.count(name) == 0) {
            order.push_back(name);
        }
        rows[name].push_back(errors);
    };
    for (int k = 0; k < count; ++k) {
        Truth truth;
        if (!readTruth(glyphs[k], truth)) {
            return 1;
        }
        const Grey coverage = boxFiltered(truth.on, kTruthSide, kTruthSide, kMagnification);
        const Grey coverage256 = boxFiltered(truth.on, kTruthSide, kTruthSide, 4);
        Field sampled(static_cast<std::size_t>(kFieldSide) * kFieldSide);
        for (int32_t j = 0; j < kFieldSide; ++j) {
            for (int32_t i = 0; i < kFieldSide; ++i) {
                sampled[static_cast<std::size_t>(j) * kFieldSide + i] = static_cast<float>(
                    between(truth.distances, kTruthSide, kTruthSide, (i + 0.5) * kMagnification,
                            (j + 0.5) * kMagnification) /
                    kMagnification);
            }
        }
        add("true field sampled at the texel centres", errorsOf(truth, sampled, true));
        Field alpha(coverage.values.size());
        std::transform(coverage.values.begin(), coverage.values.end(), alpha.begin(),
                       [](uint8_t v) { return static_cast<float>(v) / 255.0F - 0.5F; });
        add("alpha test of the coverage", errorsOf(truth, alpha, false));
        add("sdf-export default mode (threshold 128)",
            errorsOf(truth, defaultModeField(coverage), true));
        const std::pair<const char *, const char *> peers[] = {
            {"tiny", "peer @mapbox/tiny-sdf 2.3.0"}, {"bitmap", "peer bitmap-sdf 1.0.4"}};
        for (const auto &[suffix, name] : peers) {
            Field field;
            if (!peerDirectory.empty() &&
                readFloats(peerDirectory + "/" + stemOf(glyphs[k]) + "." + suffix + ".f32",
                           field)) {
                add(name, errorsOf(truth, field, true));
            }
        }
        add("coverage, propagated form", errorsOf(truth, coverageField(coverage, false), true));
        add("coverage, exact form", errorsOf(truth, coverageField(coverage, true), true));
        add("coverage at 256, --downsample 4",
            errorsOf(truth, downsampled(coverageField(coverage256, false), 256, 256, 4), true));
    }
    std::printf("mean over %d glyphs, pixels at 64\n%-42s %8s %8s %8s\n", count, "method", "edge",
                "d=+1", "d=-2");
    for (const std::string &name : order) {
        Errors mean{0, 0, 0};
        const auto glyphCount = static_cast<double>(rows[name].size());
        for (const Errors &e : rows[name]) {
            mean.edge += e.edge / glyphCount;
            mean.plus1 += e.plus1 / glyphCount;
            mean.minus2 += e.minus2 / glyphCount;
        }
        std::printf("%-42s %8.4f", name.c_str(), mean.edge);
        if (mean.plus1 >= 0) {
            std::printf(" %8.4f %8.4f\n", mean.plus1, mean.minus2);
        } else {
            std::printf(" %8s %8s\n", "-", "-");
        }
    }
    return 0;
}

int writeCoverage(const char *glyph, const char *out) {
    Truth truth;
    if (!readTruth(glyph, truth)) {
        return 1;
    }
    const Grey coverage = boxFiltered(truth.on, kTruthSide, kTruthSide, kMagnification);
    FILE *file = std::fopen(out, "wb");
    const bool written =
        file != nullptr && std::fwrite(coverage.values.data(), 1, coverage.values.size(), file) ==
                               coverage.values.size();
    if (file != nullptr) {
        std::fclose(file);
    }
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "coverage" && argc == 4) {
        return writeCoverage(argv[2], argv[3]);
    }
    if (mode == "table" && argc >= 4) {
        return printTable(argv[2], argc - 3, argv + 3);
    }
    std::fprintf(stderr, "usage: glyph_edges coverage GLYPH.png OUT.raw\n"
                         "       glyph_edges table PEER_DIR GLYPH.png...\n");
    return 2;
}
