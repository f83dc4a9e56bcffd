// Two fields of one size that own their cells: the pair that every image of any size is
// turned into, seeded at its bright pixels and at its dark pixels.
#pragma once

#include "field_view.h"
#include "vector_field.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

/// width x height cells each, row by row. After seeding, bright holds kSeedVector at the bright
/// pixels and the far vector elsewhere, dark the same for the dark pixels; after propagation
/// each cell holds the offset to the nearest pixel of that class.
struct FieldPair {
    int32_t width;
    int32_t height;
    std::unique_ptr<SeedVector[]> bright;
    std::unique_ptr<SeedVector[]> dark;
};

/// Allocates both fields of width x height cells, unseeded (16 bytes per cell); false, with
/// nothing kept, when there is not enough memory.
inline bool allocateFieldPair(int32_t width, int32_t height, FieldPair &pair) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pair = {width, height, std::unique_ptr<SeedVector[]>(new (std::nothrow) SeedVector[cells]),
            std::unique_ptr<SeedVector[]>(new (std::nothrow) SeedVector[cells])};
    if (!pair.bright || !pair.dark) {
        pair = {};
        return false;
    }
    return true;
}

/// Seeds cell i of both fields: the seed in the field of its class, the far vector in the other.
inline void seedPairCell(FieldPair &pair, std::size_t i, bool bright, SeedVector far) {
    pair.bright[i] = bright ? kSeedVector : far;
    pair.dark[i] = bright ? far : kSeedVector;
}

/// The bright field as a view.
inline FieldView brightView(const FieldPair &pair) {
    return {pair.bright.get(), pair.width, pair.height};
}

/// The dark field as a view.
inline FieldView darkView(const FieldPair &pair) {
    return {pair.dark.get(), pair.width, pair.height};
}
