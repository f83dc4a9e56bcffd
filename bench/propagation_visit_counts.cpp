// How many cells of an image's pair the propagation's serial sweeps visit, the count that bounds
// its time: `propagation_visit_counts [side...]` (default 1024 4096) prints, for the disk, the
// strokes and the noise at each side, per sweep (1a, 1b, 2a, 2b) and for both fields together,
// the cells in the blocks of eight that the sweeps visit one by one (the rest are passed over
// whole, as nothing in them can change), and the cells whose result the running neighbour
// changes (the visit's result is not its offer), the fewest a sweep with the same results could
// take one after another: the next cell's candidate is known ahead everywhere else. The sweeps
// are the procedure's, written out plainly with the offers and the block test of the product's
// rows; their results are checked against propagateSeedsReference cell for cell.
#include "field_pair.h"
#include "propagate_seeds_reference.h"
#include "whole_images.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace sdf;

namespace {

constexpr int32_t kBlock = 8;
// The only width whose sweeps pass over their first block too (known ahead: the viewer's).
constexpr int32_t kWidthKnownAhead = kFieldSize;

struct SweepCounts {
    int64_t visited = 0;
    int64_t changed = 0;
};

struct FieldCounts {
    std::array<SweepCounts, 4> sweeps;
    int64_t seedRows = 0;
};

SeedVector plus(SeedVector v, int32_t dx, int32_t dy) {
    return {v.offsetX + dx, v.offsetY + dy};
}

bool sameVector(SeedVector a, SeedVector b) {
    return a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

// One serial sweep of a row at step (k, 0) over the offers p (the vector a visit ends with
// unless the running candidate wins) and t (the threshold it must beat), writing the results
// to row; counts its visited and changed cells.
void serialSweep(const std::vector<SeedVector> &p, const std::vector<int64_t> &t, int32_t k,
                 SeedVector far, std::vector<SeedVector> &row, SweepCounts &counts) {
    const auto width = static_cast<int32_t>(row.size());
    const auto column = [&](int32_t n) { return k < 0 ? n : width - 1 - n; };
    const SeedVector outsideOffer = far;
    const auto offerBefore = [&](int32_t c) {
        const int32_t before = c + k;
        return before < 0 || before >= width ? outsideOffer : p[static_cast<std::size_t>(before)];
    };
    SeedVector previous = far;
    bool onOffer = width == kWidthKnownAhead;
    for (int32_t n = 0; n < width; n += kBlock) {
        const int32_t cells = std::min(kBlock, width - n);
        bool keeps = cells == kBlock && onOffer;
        for (int32_t i = 0; i < cells && keeps; ++i) {
            const int32_t c = column(n + i);
            const SeedVector candidate = plus(offerBefore(c), k, 0);
            const bool wins = squaredLength64(candidate) < t[static_cast<std::size_t>(c)];
            keeps = !wins || sameVector(candidate, p[static_cast<std::size_t>(c)]);
        }
        if (!keeps) {
            counts.visited += cells;
        }
        for (int32_t i = 0; i < cells; ++i) {
            const auto c = static_cast<std::size_t>(column(n + i));
            const SeedVector candidate = plus(previous, k, 0);
            const SeedVector result = squaredLength64(candidate) < t[c] ? candidate : p[c];
            counts.changed += sameVector(result, p[c]) ? 0 : 1;
            row[c] = result;
            previous = result;
        }
        onOffer = sameVector(previous, p[static_cast<std::size_t>(column(n + cells - 1))]);
    }
}

// Both sweeps of one row whose finished neighbouring row lies at dy; sweep index first is 0
// (pass 1) or 2 (pass 2).
void sweepRow(std::vector<SeedVector> &row, const std::vector<SeedVector> &near, int32_t dy,
              SeedVector far, std::size_t first, FieldCounts &counts) {
    const auto width = static_cast<int32_t>(row.size());
    bool allSeeds = true;
    for (const SeedVector v : row) {
        allSeeds = allSeeds && isSeedCell(v);
    }
    if (allSeeds) {
        ++counts.seedRows;
        return;
    }
    const auto nearAt = [&](int32_t c) {
        return c < 0 || c >= width ? far : near[static_cast<std::size_t>(c)];
    };
    std::vector<SeedVector> p(row.size());
    std::vector<int64_t> t(row.size());
    for (int32_t c = 0; c < width; ++c) {
        const auto i = static_cast<std::size_t>(c);
        SeedVector u = plus(nearAt(c), 0, dy);
        for (const int32_t dx : {-1, +1}) {
            const SeedVector diagonal = plus(nearAt(c + dx), dx, dy);
            if (squaredLength64(diagonal) < squaredLength64(u)) {
                u = diagonal;
            }
        }
        const bool fromRow = squaredLength64(u) < squaredLength64(row[i]);
        p[i] = fromRow ? u : row[i];
        t[i] = fromRow ? squaredLength64(u) + 1 : squaredLength64(row[i]);
    }
    serialSweep(p, t, dy, far, row, counts.sweeps[first]);
    for (std::size_t i = 0; i < row.size(); ++i) {
        p[i] = row[i];
        t[i] = squaredLength64(row[i]);
    }
    serialSweep(p, t, -dy, far, row, counts.sweeps[first + 1]);
}

// Propagates a field of SeedVector cells in place, counting.
FieldCounts propagateCounting(std::vector<SeedVector> &cells, int32_t side) {
    FieldCounts counts;
    const SeedVector far = farVectorFor(side, side);
    const auto width = static_cast<std::size_t>(side);
    std::vector<SeedVector> near(width, far);
    std::vector<SeedVector> row(width);
    const auto sweepAt = [&](int32_t y, int32_t dy, std::size_t first) {
        const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(y) * side;
        std::copy_n(begin, width, row.begin());
        sweepRow(row, near, dy, far, first, counts);
        std::copy(row.begin(), row.end(), begin);
        near = row;
    };
    for (int32_t y = 0; y < side; ++y) {
        sweepAt(y, -1, 0);
    }
    near.assign(width, far);
    for (int32_t y = side - 1; y >= 0; --y) {
        sweepAt(y, +1, 2);
    }
    return counts;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int32_t> sides;
    for (int i = 1; i < argc; ++i) {
        sides.push_back(static_cast<int32_t>(std::atoi(argv[i])));
    }
    if (sides.empty()) {
        sides = {1024, 4096};
    }
    std::printf("%-8s %5s  %-35s  %-35s  %s\n", "image", "side",
                "visited cells / pixel: 1a 1b 2a 2b all", "changed cells / pixel: 1a 1b 2a 2b all",
                "seed rows");
    for (const int32_t side : sides) {
        for (const char *name : {"disk", "strokes", "noise"}) {
            const WholeImage image = name[0] == 'd'   ? diskImage(side)
                                     : name[0] == 's' ? strokesImage(side)
                                                      : noiseImage(side);
            FieldCounts total;
            bool same = true;
            visitFields(image.seeded, [&](auto dark, auto bright) {
                for (const auto field : {dark, bright}) {
                    std::vector<SeedVector> cells(cellCount(field));
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        cells[i] = vectorOf(field.cells[i]);
                    }
                    std::vector<SeedVector> expected = cells;
                    propagateSeedsReference(FieldView{expected.data(), side, side});
                    const FieldCounts counts = propagateCounting(cells, side);
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        same = same && sameVector(cells[i], expected[i]);
                    }
                    for (std::size_t s = 0; s < 4; ++s) {
                        total.sweeps[s].visited += counts.sweeps[s].visited;
                        total.sweeps[s].changed += counts.sweeps[s].changed;
                    }
                    total.seedRows += counts.seedRows;
                }
            });
            if (!same) {
                std::fprintf(stderr, "%s %d: the counted sweeps differ from the reference\n", name,
                             side);
                return 1;
            }
            // Per pixel of the image: both fields' cells over its pixels.
            const double pixels = static_cast<double>(side) * side;
            double visited = 0;
            double changed = 0;
            std::printf("%-8s %5d ", name, side);
            for (const SweepCounts &s : total.sweeps) {
                std::printf(" %.3f", static_cast<double>(s.visited) / pixels);
                visited += static_cast<double>(s.visited);
            }
            std::printf(" %.3f   ", visited / pixels);
            for (const SweepCounts &s : total.sweeps) {
                std::printf(" %.3f", static_cast<double>(s.changed) / pixels);
                changed += static_cast<double>(s.changed);
            }
            std::printf(" %.3f    %lld\n", changed / pixels,
                        static_cast<long long>(total.seedRows));
        }
    }
    return 0;
}
