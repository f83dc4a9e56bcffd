// Pictures, files and the plain rendition that the exporter's tests check it against. The
// rendition's grey levels and distances are worked out here, by the tests' own arithmetic, so
// that no oracle calls the code it checks.
#pragma once

#include "bmp_writer.h"
#include "field_fixtures.h"
#include "field_view.h"
#include "png_writer.h"
#include "propagate_seeds_reference.h"
#include "vector_field.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sdf {

/// A fresh directory under the test temporary directory, one per call.
inline std::string freshDirectory() {
    std::string pattern = std::string(::testing::TempDir()) + "export_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char *made = mkdtemp(name.data());
    return made != nullptr ? std::string(made) + "/" : std::string();
}

/// An image whose pixel (x, y) is colourOf(x, y).
inline Image imageOf(int32_t width, int32_t height,
                     const std::function<uint32_t(int32_t, int32_t)> &colourOf) {
    Image image = solidImage(width, height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels[static_cast<size_t>(y) * width + x] = colourOf(x, y);
        }
    }
    return image;
}

/// A two-class test picture: its name in failure messages, its size, and which pixels are
/// bright.
struct Shape {
    const char *name;
    int32_t width;
    int32_t height;
    std::function<bool(int32_t, int32_t)> bright;
};

/// Writes the shape as an 8-bit PNG of the colour type (grey or RGB), bright pixels white and
/// dark ones black, or the other way round when inverted.
inline bool writeShapePng(const std::string &path, const Shape &shape, int colourType,
                          bool inverted = false) {
    const Image picture = imageOf(shape.width, shape.height, [&](int32_t x, int32_t y) {
        return shape.bright(x, y) != inverted ? 0xFFFFFFU : 0x000000U;
    });
    return writeFile(path.c_str(), encodePng(picture, {}, {colourType, 8, false, false, 0}));
}

/// The tests' own two fields of a classification, row by row: plain vectors, seeded here rather
/// than by the exporter's seeding, which the tests check.
struct OracleFields {
    int32_t width;
    int32_t height;
    std::vector<SeedVector> bright;
    std::vector<SeedVector> dark;
};

/// The two fields of a classification, propagated by the plain procedure.
struct PlainFields {
    OracleFields fields;
    bool oneClass; // every pixel bright, or every pixel dark
    bool allBright;
};

/// Whether each pixel of a width x height picture is bright, row by row.
inline std::vector<bool> classesOf(const std::function<bool(int32_t, int32_t)> &bright,
                                   int32_t width, int32_t height) {
    std::vector<bool> classes;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            classes.push_back(bright(x, y));
        }
    }
    return classes;
}

/// Both fields seeded from isBright (row by row, width x height): the seed in the field of a
/// pixel's class, and in the other a vector longer than any between two cells (twice the
/// longer side), the tests' own far value.
inline OracleFields seededFields(int32_t width, int32_t height, const std::vector<bool> &isBright) {
    const int32_t far = 2 * (width > height ? width : height);
    OracleFields seeded = {width, height, {}, {}};
    for (const bool b : isBright) {
        seeded.bright.push_back(b ? SeedVector{0, 0} : SeedVector{far, far});
        seeded.dark.push_back(b ? SeedVector{far, far} : SeedVector{0, 0});
    }
    return seeded;
}

/// Seeds both fields from isBright (row by row, width x height) and propagates them with the
/// straightforward procedure.
inline PlainFields plainFields(int32_t width, int32_t height, const std::vector<bool> &isBright) {
    PlainFields f = {seededFields(width, height, isBright), false, false};
    size_t bright = 0;
    for (const bool b : isBright) {
        bright += b ? 1 : 0;
    }
    f.allBright = bright == isBright.size();
    f.oneClass = f.allBright || bright == 0;
    propagateSeedsReference(FieldView{f.fields.bright.data(), width, height});
    propagateSeedsReference(FieldView{f.fields.dark.data(), width, height});
    return f;
}

/// The number of cells of the plain fields.
inline size_t cellsOf(const PlainFields &f) {
    return static_cast<size_t>(f.fields.width) * static_cast<size_t>(f.fields.height);
}

/// offsetX² + offsetY² in 64 bits.
inline int64_t squaredLengthOf(SeedVector v) {
    return int64_t{v.offsetX} * v.offsetX + int64_t{v.offsetY} * v.offsetY;
}

/// The largest whole number whose square is at most n (n from 0 to 2⁶¹), bit by bit.
inline int64_t floorSquareRoot(int64_t n) {
    int64_t root = 0;
    for (int64_t bit = int64_t{1} << 30; bit > 0; bit >>= 1) {
        if ((root + bit) * (root + bit) <= n) {
            root += bit;
        }
    }
    return root;
}

/// The grey level of a pixel whose nearest dark and bright pixels are at the given squared
/// distances: scale x (the difference of the distances' whole parts) + 128, held to 0..255.
inline uint8_t greyOf(int64_t squaredToDark, int64_t squaredToBright, int32_t scale) {
    const int64_t grey =
        scale * (floorSquareRoot(squaredToDark) - floorSquareRoot(squaredToBright)) + 128;
    if (grey < 0) {
        return 0;
    }
    return static_cast<uint8_t>(grey > 255 ? 255 : grey);
}

/// The grey image of the plain fields at the scale: white or black for one class.
inline std::vector<uint8_t> plainGrey(const PlainFields &f, int32_t scale) {
    std::vector<uint8_t> grey;
    for (size_t i = 0; i < cellsOf(f); ++i) {
        if (f.oneClass) {
            grey.push_back(f.allBright ? 255 : 0);
            continue;
        }
        grey.push_back(
            greyOf(squaredLengthOf(f.fields.dark[i]), squaredLengthOf(f.fields.bright[i]), scale));
    }
    return grey;
}

/// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> fileBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    return bytes;
}

/// Runs the built sdf-export through the shell with the arguments (redirections included);
/// its exit status, -1 when it did not exit.
inline int runExport(const std::vector<std::string> &arguments) {
    std::string command = EXPORT_PATH;
    for (const std::string &argument : arguments) {
        command += " ";
        command += argument;
    }
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A PFM's header and its floats.
struct Pfm {
    std::string header;
    std::vector<float> values; // as stored: bottom row first
};

/// Reads a little-endian PFM: its three header lines, then every float.
inline Pfm readPfm(const std::string &path) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    Pfm pfm;
    size_t at = 0;
    for (int lines = 0; at < bytes.size() && lines < 3; ++at) {
        pfm.header.push_back(static_cast<char>(bytes[at]));
        lines += bytes[at] == '\n' ? 1 : 0;
    }
    for (; at + 4 <= bytes.size(); at += 4) {
        const uint32_t bits = bytes[at] | bytes[at + 1] << 8U | bytes[at + 2] << 16U |
                              static_cast<uint32_t>(bytes[at + 3]) << 24U;
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        pfm.values.push_back(v);
    }
    EXPECT_EQ(at, bytes.size()) << path << " ends inside a float";
    return pfm;
}

/// The exact squared distances of a classification by brute force: to the nearest dark and
/// to the nearest bright pixel (-1 throughout where that class is absent).
struct BruteForceDistances {
    std::vector<int32_t> dark;
    std::vector<int32_t> bright;
};

/// Seeds both fields from isBright (row by row, width x height) and searches every cell's
/// nearest seed in each by brute force.
inline BruteForceDistances bruteForceDistances(int32_t width, int32_t height,
                                               const std::vector<bool> &isBright) {
    const OracleFields seeded = seededFields(width, height, isBright);
    return {nearestSeedSquaredLengths(seeded.dark.data(), width, height),
            nearestSeedSquaredLengths(seeded.bright.data(), width, height)};
}

/// The grey image of the brute-force distances at the scale: white or black for one class.
inline std::vector<uint8_t> exactGrey(const PlainFields &f, const BruteForceDistances &exact,
                                      int32_t scale) {
    std::vector<uint8_t> grey;
    for (size_t i = 0; i < exact.dark.size(); ++i) {
        if (f.oneClass) {
            grey.push_back(f.allBright ? 255 : 0);
            continue;
        }
        grey.push_back(greyOf(exact.dark[i], exact.bright[i], scale));
    }
    return grey;
}

} // namespace sdf
