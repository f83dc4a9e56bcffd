// The propagated form's rows with a row work, which keeps the seeds' pieces from one row to the
// next, against the rows without one and the pixels one at a time: in every order of the rows,
// on images wider than the work's entries, and on planes prepared again at the same place with
// other pieces, which must not be measured with what the work kept of the first ones.
#include "coverage_field.h"
#include "coverage_oracle.h"
#include "packed_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace sdf;

namespace {

struct Image {
    std::string name;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> values; // row by row
};

// A ring between radii inner and outer about (cx, cy), each pixel's coverage counted on 16x16
// sub-pixel samples: far from its outline the seeds are edge pixels whose neighbours' pieces
// are measured.
Image ring(const std::string &name, int32_t width, int32_t height, double cx, double cy,
           double inner, double outer) {
    return {name, width, height, ringCoverage(width, height, cx, cy, inner, outer, 16)};
}

// Mostly full or empty in runs, with a few edge pixels: far seeds everywhere.
Image sparse(const std::string &name, int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Image image{name, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    uint8_t run = 0;
    for (uint8_t &value : image.values) {
        const uint32_t pick = random() % 100;
        run = pick < 3 ? static_cast<uint8_t>(255 - run) : run;
        value = pick >= 3 && pick < 5 ? static_cast<uint8_t>(1 + random() % 254) : run;
    }
    return image;
}

std::vector<Image> images() {
    return {
        ring("ring 8 to 20 in 50x45", 50, 45, 24.3, 22.6, 8, 20),
        ring("disc of radius 30 in 70x66", 70, 66, 35.2, 32.9, 0, 30),
        // Wider than the work's entries: seeds of one row share entries.
        sparse("sparse 1500x24", 1500, 24, 11),
        ring("ring in 1300x30", 1300, 30, 650.4, 14.7, 6, 13.5),
        sparse("sparse 1x60", 1, 60, 12),
        sparse("sparse 70x3", 70, 3, 13),
        // Of one class: no seed in the image for any pixel, in rows of whole vectors and not.
        {"empty 20x9", 20, 9, std::vector<uint8_t>(180, 0)},
        {"full 70x3", 70, 3, std::vector<uint8_t>(210, 255)},
        // Longer than kPackedSideLimit: fields of SeedVector cells.
        sparse("sparse 10925x3", kPackedSideLimit + 3, 3, 14),
    };
}

CoverageField fieldOf(const Image &image) {
    CoverageField field;
    EXPECT_TRUE(allocateCoverageField(image.width, image.height, CoverageForm::propagated, field));
    std::copy(image.values.begin(), image.values.end(), field.coverage.get());
    prepareCoverageField(field);
    return field;
}

// Every row without a work, as the pixels one at a time give them.
std::vector<float> rowsWithout(const CoverageField &field) {
    const CoveragePlanes planes = coveragePlanesOf(field);
    std::vector<float> distances(static_cast<size_t>(field.width) * field.height);
    for (int32_t y = 0; y < field.height; ++y) {
        float *row = &distances[static_cast<size_t>(y) * field.width];
        coverageDistanceRow(planes, y, row);
        for (int32_t x = 0; x < field.width; ++x) {
            EXPECT_EQ(coverageDistanceAt(planes, x, y), row[x]) << x << ", " << y;
        }
    }
    return distances;
}

// The rows in the given order with one work.
std::vector<float> rowsWith(const CoverageField &field, const std::vector<int32_t> &order,
                            CoverageRowWork &work) {
    const CoveragePlanes planes = coveragePlanesOf(field);
    std::vector<float> distances(static_cast<size_t>(field.width) * field.height);
    for (const int32_t y : order) {
        coverageDistanceRow(planes, y, &distances[static_cast<size_t>(y) * field.width], work);
    }
    return distances;
}

// Cell i of the propagated form's field towards the dark side (or the bright), in either form.
SeedVector fieldVectorAt(const CoverageField &field, bool dark, size_t i) {
    if (field.packedDark) {
        return vectorOf(dark ? field.packedDark[i] : field.packedBright[i]);
    }
    return dark ? field.towardsDark[i] : field.towardsBright[i];
}

// A float's bits, so that values are compared bit for bit.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Bit for bit, with the first pixel that differs.
void expectSame(const std::vector<float> &expected, const std::vector<float> &actual, int32_t width,
                const std::string &what) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(bitsOf(expected[i]), bitsOf(actual[i]))
            << what << " at (" << i % width << ", " << i / width << "): " << expected[i]
            << " against " << actual[i];
    }
}

// The orders of the rows a work is given: in turn (each row's near pieces from the one
// before), from the bottom up and shuffled (measured afresh), and the ways sdf-export's threads
// take them: strips in turn from a shuffled list of strips, every other row, a row twice.
std::vector<std::pair<std::string, std::vector<int32_t>>> ordersOf(int32_t height,
                                                                   std::mt19937 &random) {
    std::vector<int32_t> order(static_cast<size_t>(height));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int32_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    constexpr int32_t kStrip = 7;
    std::vector<int32_t> strips;
    for (int32_t first = 0; first < height; first += kStrip) {
        strips.push_back(first);
    }
    std::shuffle(strips.begin(), strips.end(), random);
    std::vector<int32_t> byStrips;
    for (const int32_t first : strips) {
        for (int32_t y = first; y < std::min(height, first + kStrip); ++y) {
            byStrips.push_back(y);
        }
    }
    std::vector<int32_t> alternate;
    for (const int32_t parity : {0, 1}) {
        for (int32_t y = parity; y < height; y += 2) {
            alternate.push_back(y);
        }
    }
    std::vector<int32_t> twice;
    for (int32_t y = 0; y < height; ++y) {
        twice.insert(twice.end(), {y, y});
    }
    return {{"in order", order},
            {"bottom up", std::vector<int32_t>(order.rbegin(), order.rend())},
            {"shuffled", shuffled},
            {"by strips of 7", byStrips},
            {"every other row", alternate},
            {"each row twice", twice}};
}

} // namespace

TEST(CoverageRowWork, RowsInAnyOrderAreTheRowsWithoutAWork) {
    std::mt19937 random(5);
    for (const Image &image : images()) {
        const CoverageField field = fieldOf(image);
        const std::vector<float> expected = rowsWithout(field);
        CoverageRowWork work;
        ASSERT_TRUE(allocateCoverageRowWork(work));
        // One work through all the orders: what it keeps from one pass serves the next.
        for (const auto &[name, order] : ordersOf(image.height, random)) {
            expectSame(expected, rowsWith(field, order, work), image.width,
                       image.name + ", " + name);
        }
    }
}

// The same field filled with another coverage and prepared again keeps its planes at the same
// place: a work that measured the first must measure the second afresh. The second ring has its
// edge pixels where the first has them, with other coverages, so the same seeds have other
// pieces; the third image is smaller, its rows shorter than the entries the work used.
TEST(CoverageRowWork, AWorkMeasuresPlanesPreparedAgainAtTheSamePlaceAfresh) {
    const Image first = ring("ring", 60, 52, 29.5, 25.5, 9, 21);
    const Image second = ring("ring moved by a third of a pixel", 60, 52, 29.83, 25.2, 9, 21);
    const Image third = sparse("sparse", 40, 30, 21);
    CoverageField field;
    ASSERT_TRUE(fitCoverageField(first.width, first.height, CoverageForm::propagated, field));
    CoverageRowWork work;
    ASSERT_TRUE(allocateCoverageRowWork(work));
    for (const Image *image : {&first, &second, &third, &first}) {
        const EdgePiece *before = field.pieces.get();
        ASSERT_TRUE(fitCoverageField(image->width, image->height, CoverageForm::propagated, field));
        ASSERT_EQ(before, field.pieces.get()) << "the planes are not kept in place";
        std::copy(image->values.begin(), image->values.end(), field.coverage.get());
        prepareCoverageField(field);
        std::vector<int32_t> order(static_cast<size_t>(image->height));
        std::iota(order.begin(), order.end(), 0);
        const CoverageField fresh = fieldOf(*image);
        expectSame(rowsWithout(fresh), rowsWith(field, order, work), image->width, image->name);
    }
}

// Rows 0 to rows - 1 of planes measured with work, their distances dropped.
void measureRows(const CoveragePlanes &planes, int32_t rows, int32_t width, CoverageRowWork &work) {
    std::vector<float> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < rows; ++y) {
        coverageDistanceRow(planes, y, row.data(), work);
    }
}

// The field given the coverage of image, of its size, and prepared again.
void prepareAgain(CoverageField &field, const Image &image) {
    std::copy(image.values.begin(), image.values.end(), field.coverage.get());
    prepareCoverageField(field);
}

// Planes taken before the field is prepared again measure the new content with a work that
// measured the old: the planes' generation is read where the field keeps it.
TEST(CoverageRowWork, PlanesTakenBeforeAPreparationMeasureItsContent) {
    const Image first = ring("ring", 48, 40, 23.5, 19.5, 7, 16);
    const Image second = ring("ring moved by a third of a pixel", 48, 40, 23.83, 19.2, 7, 16);
    CoverageField field = fieldOf(first);
    const CoveragePlanes planes = coveragePlanesOf(field);
    CoverageRowWork work;
    ASSERT_TRUE(allocateCoverageRowWork(work));
    measureRows(planes, first.height, first.width, work);
    prepareAgain(field, second);
    std::vector<int32_t> order(static_cast<size_t>(second.height));
    std::iota(order.begin(), order.end(), 0);
    std::vector<float> distances(second.values.size());
    for (const int32_t y : order) {
        coverageDistanceRow(planes, y, &distances[static_cast<size_t>(y) * second.width], work);
    }
    expectSame(rowsWithout(fieldOf(second)), distances, second.width, second.name);
}

// A work that stopped part way through planes and is given the next row of the same planes
// prepared again (the same place, another generation) measures that row afresh, not from what
// it kept of the rows before: the ring moves by a third of a pixel, so every near piece differs.
TEST(CoverageRowWork, TheNextRowOfPlanesPreparedAgainIsMeasuredAfresh) {
    const Image first = ring("ring", 48, 40, 23.5, 19.5, 7, 16);
    const Image second = ring("ring moved by a third of a pixel", 48, 40, 23.83, 19.2, 7, 16);
    CoverageField field = fieldOf(first);
    const CoveragePlanes planes = coveragePlanesOf(field);
    CoverageRowWork work;
    ASSERT_TRUE(allocateCoverageRowWork(work));
    constexpr int32_t kStop = 17;
    measureRows(planes, kStop, first.width, work);
    prepareAgain(field, second);
    std::vector<int32_t> order(static_cast<size_t>(second.height));
    std::iota(order.begin(), order.end(), 0);
    std::rotate(order.begin(), order.begin() + kStop, order.end());
    expectSame(rowsWithout(fieldOf(second)), rowsWith(field, order, work), second.width,
               second.name);
}

// Both fields completed together on one thread are the two completed one after the other.
TEST(CoverageRowWork, BothFieldsTogetherAreEachCompletedAlone) {
    for (const Image &image : images()) {
        CoverageField together;
        CoverageField alone;
        ASSERT_TRUE(
            allocateCoverageField(image.width, image.height, CoverageForm::propagated, together));
        ASSERT_TRUE(
            allocateCoverageField(image.width, image.height, CoverageForm::propagated, alone));
        std::copy(image.values.begin(), image.values.end(), together.coverage.get());
        std::copy(image.values.begin(), image.values.end(), alone.coverage.get());
        seedCoverageField(together);
        completeBothFields(together);
        seedCoverageField(alone);
        completeTowardsDark(alone);
        completeTowardsBright(alone);
        const size_t cells = image.values.size();
        for (size_t i = 0; i < cells; ++i) {
            for (const bool dark : {true, false}) {
                const SeedVector a = fieldVectorAt(alone, dark, i);
                const SeedVector b = fieldVectorAt(together, dark, i);
                ASSERT_EQ(a.offsetX, b.offsetX)
                    << (dark ? "towards dark " : "towards bright ") << i;
                ASSERT_EQ(a.offsetY, b.offsetY)
                    << (dark ? "towards dark " : "towards bright ") << i;
            }
        }
    }
}

namespace {

// Grey clusters on full and empty runs: seeds with every number of edge neighbours, from none
// to eight, in the image's first and last rows and columns as well as inside.
Image clusters(const std::string &name, int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Image image{name, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.values[static_cast<size_t>(y) * width + x] = (x / 9 + y / 7) % 2 == 0 ? 0 : 255;
        }
    }
    const int32_t count = width * height / 100;
    for (int32_t k = 0; k < count; ++k) {
        const auto cx = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
        const auto cy = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
        const uint32_t cells = random(); // which of the 5 x 5 around (cx, cy) turn grey
        for (int32_t j = 0; j < 25; ++j) {
            const int32_t x = cx + j % 5 - 2;
            const int32_t y = cy + j / 5 - 2;
            if (((cells >> j) & 1) != 0 && x >= 0 && y >= 0 && x < width && y < height) {
                image.values[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(1 + random() % 254);
            }
        }
    }
    return image;
}

// What the propagated form measures at full or empty pixel (x, y), from the brute force's
// segments in doubles: the pieces of the edge pixels and the discs of the other class within
// two pixels in both directions and, where the seed (sx, sy) is an edge pixel farther than one
// pixel in either direction, its piece and those of its edge neighbours.
double candidatesDistance(const Image &image, const EdgePiece *pieces, int32_t x, int32_t y,
                          int32_t sx, int32_t sy) {
    const auto at = [&image](int32_t px, int32_t py) {
        return image.values[static_cast<size_t>(py) * image.width + px];
    };
    const auto inImage = [&image](int32_t px, int32_t py) {
        return px >= 0 && py >= 0 && px < image.width && py < image.height;
    };
    const uint8_t own = at(x, y);
    double best = std::numeric_limits<double>::infinity();
    const auto piece = [&](int32_t px, int32_t py) {
        const Segment s = segmentOf(pieces[static_cast<size_t>(py) * image.width + px], px, py);
        best = std::min(best, distanceToSegment(s, x + 0.5, y + 0.5));
    };
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            if (!inImage(x + dx, y + dy)) {
                continue;
            }
            const uint8_t value = at(x + dx, y + dy);
            if (isEdgeValue(value)) {
                piece(x + dx, y + dy);
            } else if ((value ^ own) == 255) {
                best = std::min(best, std::hypot(double(dx), double(dy)) - 0.5);
            }
        }
    }
    if (std::abs(sx - x) > 1 || std::abs(sy - y) > 1) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if (inImage(sx + dx, sy + dy) && isEdgeValue(at(sx + dx, sy + dy))) {
                    piece(sx + dx, sy + dy);
                }
            }
        }
    }
    return best;
}

} // namespace

namespace {

// Every full or empty pixel of image whose seed is an edge pixel farther than one pixel in either
// direction, with a row work in turn and without one, against candidatesDistance; counts[k] set
// where such a seed has k edge neighbours. Returns the number of those pixels.
int32_t expectFarSeedsNearest(const Image &image, bool (&counts)[9]) {
    const CoverageField field = fieldOf(image);
    const CoveragePlanes planes = coveragePlanesOf(field);
    CoverageRowWork work;
    EXPECT_TRUE(allocateCoverageRowWork(work));
    std::vector<float> inTurn(static_cast<size_t>(image.width));
    std::vector<float> alone(static_cast<size_t>(image.width));
    int32_t far = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        coverageDistanceRow(planes, y, inTurn.data(), work);
        coverageDistanceRow(planes, y, alone.data());
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t i = static_cast<size_t>(y) * image.width + x;
            const uint8_t value = image.values[i];
            if (isEdgeValue(value)) {
                continue;
            }
            const SeedVector seed = fieldVectorAt(field, value == 255, i);
            const int32_t sx = x + seed.offsetX;
            const int32_t sy = y + seed.offsetY;
            if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height ||
                !isEdgeValue(image.values[static_cast<size_t>(sy) * image.width + sx]) ||
                (std::abs(sx - x) <= 1 && std::abs(sy - y) <= 1)) {
                continue;
            }
            ++far;
            int32_t neighbours = 0;
            for (int32_t j = 0; j < 9; ++j) {
                const int32_t nx = sx + j % 3 - 1;
                const int32_t ny = sy + j / 3 - 1;
                neighbours +=
                    j != 4 && nx >= 0 && ny >= 0 && nx < image.width && ny < image.height &&
                            isEdgeValue(image.values[static_cast<size_t>(ny) * image.width + nx])
                        ? 1
                        : 0;
            }
            counts[neighbours] = true;
            const double expected = candidatesDistance(image, field.pieces.get(), x, y, sx, sy) *
                                    (value == 255 ? 1 : -1);
            EXPECT_NEAR(inTurn[static_cast<size_t>(x)], expected, 1e-4)
                << image.name << " at (" << x << ", " << y << "), seed (" << sx << ", " << sy
                << ")";
            EXPECT_EQ(bitsOf(inTurn[static_cast<size_t>(x)]), bitsOf(alone[static_cast<size_t>(x)]))
                << image.name << " at (" << x << ", " << y << ")";
        }
    }
    return far;
}

} // namespace

// Far from the outline a pixel whose seed is an edge pixel takes the nearest of the seed's piece
// and its edge neighbours' (and of the near candidates): against the brute force's segments, on
// seeds with every set of edge neighbours, inside the image and on its borders, with a row work
// in turn and without one. Every case has such pixels, and together seeds of every count of
// edge neighbours up to five: a pixel two or more columns (or rows) away has at least three of
// the seed's neighbours nearer than the seed, unless tied, so they are not edge pixels.
TEST(CoverageRowWork, AFarSeedGivesTheNearestOfItsOwnAndItsEdgeNeighboursPieces) {
    const std::vector<Image> cases = {
        ring("ring 8 to 20 in 50x45", 50, 45, 24.3, 22.6, 8, 20),
        ring("ring 3 to 5 in 75x40", 75, 40, 36.6, 19.1, 3, 5),
        sparse("sparse 90x30", 90, 30, 31),
        clusters("clusters 80x50", 80, 50, 32),
        clusters("clusters 67x9", 67, 9, 33),
        clusters("clusters 9x70", 9, 70, 34),
    };
    bool counts[9] = {};
    for (const Image &image : cases) {
        EXPECT_GT(expectFarSeedsNearest(image, counts), 0) << image.name;
    }
    for (int32_t k = 0; k <= 5; ++k) {
        EXPECT_TRUE(counts[k]) << "no far seed with " << k << " edge neighbours";
    }
}

namespace {

// Full but for a grey seed at (sx, sy) and those of its eight neighbours in the set (bit j:
// neighbour j in rows from the top, as (j % 3 - 1, j / 3 - 1) skipping the seed), each of its
// own level.
Image greySeed(const std::string &name, int32_t width, int32_t height, int32_t sx, int32_t sy,
               uint32_t set) {
    Image image{name, width, height,
                std::vector<uint8_t>(static_cast<size_t>(width) * height, 255)};
    for (int32_t j = 0; j < 9; ++j) {
        const int32_t x = sx + j % 3 - 1;
        const int32_t y = sy + j / 3 - 1;
        const uint32_t bit = j < 4 ? j : j - 1;
        if (j == 4 || ((set >> bit) & 1) != 0) {
            image.values[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(30 + 23 * j);
        }
    }
    return image;
}

} // namespace

// A far seed next to the image's first or last row and column: its neighbours' coverage and
// pieces are read row by row, and the rows' reads stay within the image (the last inner pixel's
// bottom row ends at the image's last pixel). The seed at each of the four inner corners, with
// grey neighbours only in the border's row and column (farther from every pixel farther in, so
// that the seed is their nearest edge pixel), none, or all eight, in images whose rows fill
// whole vectors of eight and not.
TEST(CoverageRowWork, AFarSeedBesideTheBordersTakesItsNeighboursFromTheImage) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    const Case sizes[] = {{16, 8}, {13, 6}, {3, 9}, {40, 3}};
    bool counts[9] = {};
    for (const Case &size : sizes) {
        const int32_t w = size.width;
        const int32_t h = size.height;
        // Bits of the neighbours in the border's row and column of each inner corner: the
        // first row and column (0, 1, 3), the first row and last column (1, 2, 4), the last
        // row and first column (3, 5, 6), the last row and column (4, 6, 7).
        const struct {
            int32_t sx;
            int32_t sy;
            uint32_t border;
        } corners[] = {{1, 1, 0x0BU}, {w - 2, 1, 0x16U}, {1, h - 2, 0x68U}, {w - 2, h - 2, 0xD0U}};
        for (const auto &corner : corners) {
            for (const uint32_t set : {corner.border, 0xFFU, 0U}) {
                const Image image =
                    greySeed(std::to_string(w) + "x" + std::to_string(h) + " seed (" +
                                 std::to_string(corner.sx) + ", " + std::to_string(corner.sy) +
                                 ") set " + std::to_string(set),
                             w, h, corner.sx, corner.sy, set);
                EXPECT_GT(expectFarSeedsNearest(image, counts), 0) << image.name;
            }
        }
    }
    EXPECT_TRUE(counts[3]) << "no far seed with three edge neighbours";
}
