// Two fields of one size that own their cells: the pair that every image of any size is
// turned into, seeded at its bright pixels and at its dark pixels.
#pragma once

#include "field_view.h"
#include "vector_field.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace sdf {

/// The size of a transparent huge page on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20U;

/// Gives a block of allocateLarge back: a block of a huge page or more (bytes, rounded) is a
/// mapping of its own and goes back to the system at once, a smaller one goes to the heap.
struct FreeLarge {
    std::size_t bytes;
    void operator()(void *block) const {
        if (bytes >= kHugePageSize) {
            munmap(block, bytes);
        } else {
            std::free(block);
        }
    }
};

/// A block of plain values that allocateLarge took.
template <typename T> using LargeArray = std::unique_ptr<T[], FreeLarge>;

/// A mapping of bytes (whole huge pages) that starts on a huge page, or null: one huge page
/// more is mapped and the parts before and after the aligned block are unmapped again.
inline void *mapHugeAligned(std::size_t bytes) {
    const std::size_t mapped = bytes + kHugePageSize;
    void *mapping =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    auto *start = static_cast<unsigned char *>(mapping);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(start) % kHugePageSize;
    const std::size_t before = misalignment == 0 ? 0 : kHugePageSize - misalignment;
    if (before != 0) {
        munmap(start, before);
    }
    munmap(start + before + bytes, kHugePageSize - before);
    return start + before;
}

/// count values, uninitialised, or null when there is not enough memory (no exception). A block
/// of a huge page or more is aligned to and rounded up to whole huge pages, so that a kernel
/// whose transparent huge pages are "always" on can back it with them, and is mapped on its
/// own, so that freeing it gives it back to the system: the heap would keep it for the next
/// request (glibc raises its mmap threshold to the largest block freed), and a batch of inputs
/// of many sizes would hold several inputs' planes at once. It is not advised as huge pages:
/// under the usual "madvise" setting the kernel then compacts memory at the first touch, which
/// halved the time of an 8192x8192 run in two runs out of five and tripled it in the other
/// three (1.1 to 2 s of system time).
template <typename T> LargeArray<T> allocateLarge(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    if (count > (SIZE_MAX - 2 * kHugePageSize) / sizeof(T)) {
        return nullptr;
    }
    const std::size_t bytes = count * sizeof(T);
    if (bytes >= kHugePageSize) {
        const std::size_t rounded = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        void *block = mapHugeAligned(rounded);
        return block == nullptr ? nullptr
                                : LargeArray<T>(static_cast<T *>(block), FreeLarge{rounded});
    }
    void *block = nullptr;
    if (posix_memalign(&block, alignof(std::max_align_t), bytes == 0 ? 1 : bytes) != 0) {
        return nullptr;
    }
    return LargeArray<T>(static_cast<T *>(block), FreeLarge{bytes});
}

/// width x height cells each, row by row. After seeding, bright holds kSeedVector at the bright
/// pixels and the far vector elsewhere, dark the same for the dark pixels; after propagation
/// each cell holds the offset to the nearest pixel of that class.
struct FieldPair {
    int32_t width;
    int32_t height;
    LargeArray<SeedVector> bright;
    LargeArray<SeedVector> dark;
};

/// Allocates both fields of width x height cells, unseeded (16 bytes per cell); false, with
/// nothing kept, when there is not enough memory.
inline bool allocateFieldPair(int32_t width, int32_t height, FieldPair &pair) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pair.width = width;
    pair.height = height;
    pair.bright = allocateLarge<SeedVector>(cells);
    pair.dark = allocateLarge<SeedVector>(cells);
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

} // namespace sdf
