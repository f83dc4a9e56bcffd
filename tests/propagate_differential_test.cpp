// The optimised propagation against the straightforward one on many generated fields: every
// cell of every field must end with the same vector.
#include "field_fixtures.h"
#include "propagate_seeds.h"
#include "propagate_seeds_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

VectorField seeded;
VectorField optimised;
VectorField reference;

// Compares both propagations of the seeded field; names the first cell that differs.
::testing::AssertionResult propagationsAgree() {
    optimised = seeded;
    reference = seeded;
    propagateSeeds(optimised);
    propagateSeedsReference(reference);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            const SeedVector a = cellAt(optimised, x, y);
            const SeedVector b = cellAt(reference, x, y);
            if (!(a == b)) {
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << "): {" << a.offsetX << ", " << a.offsetY
                       << "} instead of {" << b.offsetX << ", " << b.offsetY << "}";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void seedAt(int32_t x, int32_t y) {
    if (x >= 0 && x < kFieldSize && y >= 0 && y < kFieldSize) {
        setCell(seeded, x, y, kSeedVector);
    }
}

// Fills the field by one of several kinds of content, chosen by kind.
std::string generate(int kind, std::mt19937 &random) {
    const auto uniform = [&random](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    seeded.fill(kFarVector);
    switch (kind % 6) {
    case 0: { // uniform noise, from no seed to all seeds
        const double densities[] = {0.0, 0.0005, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0};
        const double density = densities[uniform(0, 9)];
        std::bernoulli_distribution seed(density);
        for (SeedVector &v : seeded) {
            v = seed(random) ? kSeedVector : kFarVector;
        }
        return "noise " + std::to_string(density);
    }
    case 1: { // clusters: filled disks of various radii
        const int32_t count = uniform(1, 12);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = uniform(-20, 275);
            const int32_t cy = uniform(-20, 275);
            const int32_t r = uniform(0, 40);
            for (int32_t y = cy - r; y <= cy + r; ++y) {
                for (int32_t x = cx - r; x <= cx + r; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        seedAt(x, y);
                    }
                }
            }
        }
        return "clusters";
    }
    case 2: { // one-pixel lines of any slope
        const int32_t count = uniform(1, 8);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x0 = uniform(0, 255);
            const int32_t y0 = uniform(0, 255);
            const int32_t x1 = uniform(0, 255);
            const int32_t y1 = uniform(0, 255);
            const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int32_t s = 0; s <= steps; ++s) {
                seedAt(x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps),
                       y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps));
            }
        }
        return "lines";
    }
    case 3: { // a few seeds on the border and in the corners
        const int32_t count = uniform(1, 4);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t along = uniform(0, 255);
            const int32_t edge = uniform(0, 255) < 64 ? 255 : 0;
            switch (uniform(0, 2)) {
            case 0:
                seedAt(along, edge);
                break;
            case 1:
                seedAt(edge, along);
                break;
            default:
                seedAt(uniform(0, 1) * 255, uniform(0, 1) * 255);
            }
        }
        return "border seeds";
    }
    case 4: { // scattered single seeds, often at equal distances
        const int32_t count = uniform(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            seedAt(uniform(0, 63) * 4, uniform(0, 63) * 4);
        }
        return "scattered seeds";
    }
    default: { // the complement of clusters: seeds everywhere but in holes
        for (SeedVector &v : seeded) {
            v = kSeedVector;
        }
        const int32_t count = uniform(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = uniform(0, 255);
            const int32_t cy = uniform(0, 255);
            const int32_t r = uniform(1, 90);
            for (int32_t y = std::max(0, cy - r); y <= std::min(255, cy + r); ++y) {
                for (int32_t x = std::max(0, cx - r); x <= std::min(255, cx + r); ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        setCell(seeded, x, y, kFarVector);
                    }
                }
            }
        }
        return "holes";
    }
    }
}

TEST(PropagateSeedsDifferential, AgreesWithTheStraightforwardFormOnGeneratedFields) {
    std::mt19937 random(20261222);
    for (int i = 0; i < 1200; ++i) {
        const std::string kind = generate(i, random);
        ASSERT_TRUE(propagationsAgree()) << "field " << i << " (" << kind << ")";
    }
}

TEST(PropagateSeedsDifferential, AgreesOnTheEdgeCaseFields) {
    const struct {
        const char *name;
        bool (*isSeed)(int32_t, int32_t);
    } fields[] = {
        {"no seed", [](int32_t, int32_t) { return false; }},
        {"all seeds", [](int32_t, int32_t) { return true; }},
        {"disk of radius 60", insideDisk60},
        {"complement of the disk", [](int32_t x, int32_t y) { return !insideDisk60(x, y); }},
        {"horizontal pair", [](int32_t x, int32_t y) { return y == 50 && (x == 100 || x == 104); }},
        {"vertical pair", [](int32_t x, int32_t y) { return x == 50 && (y == 100 || y == 104); }},
        {"four seeds",
         [](int32_t x, int32_t y) { return (x == 60 || x == 64) && (y == 60 || y == 64); }},
        {"sweep 1a tie",
         [](int32_t x, int32_t y) { return (x == 10 && y == 11) || (x == 11 && y == 10); }},
        {"sweep 2a tie",
         [](int32_t x, int32_t y) { return (x == 32 && y == 41) || (x == 29 && y == 42); }},
        {"half split", [](int32_t x, int32_t) { return x >= 128; }},
        {"checkerboard", [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {"one corner", [](int32_t x, int32_t y) { return x == 255 && y == 255; }},
        {"bottom row", [](int32_t, int32_t y) { return y == 255; }},
        {"right column", [](int32_t x, int32_t) { return x == 255; }},
    };
    for (const auto &f : fields) {
        seedFieldWhere(seeded, f.isSeed);
        EXPECT_TRUE(propagationsAgree()) << f.name;
    }
}

} // namespace
