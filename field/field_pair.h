// Two fields of one size that own their cells: the pair that every image of any size is
// turned into, seeded at its bright pixels and at its dark pixels, packed where the size allows.
#pragma once

#include "field_view.h"
#include "packed_field.h"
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

/// block, or a new block of allocateLarge, holding at least count values: block itself when it
/// does already (its values as they were), else the old block is given back before the new one
/// is taken, so that the two are never held at once. False, with block empty, when there is not
/// enough memory. A run of many images keeps its blocks this way, so that each image does not
/// fault in fresh pages.
template <typename T> bool fitLarge(LargeArray<T> &block, std::size_t count) {
    if (block && block.get_deleter().bytes / sizeof(T) >= count) {
        return true;
    }
    block.reset();
    block = allocateLarge<T>(count);
    return static_cast<bool>(block);
}

/// width x height cells each, row by row, in the form the size takes: packed (4 bytes a cell)
/// when both sides are at most kPackedSideLimit, SeedVector (8 bytes) beyond; the arrays of the
/// other form are empty. After seeding, bright holds the seed {0, 0} at the bright pixels and
/// the far vector elsewhere, dark the same for the dark pixels; after propagation each cell
/// holds the offset to the nearest pixel of that class.
struct FieldPair {
    int32_t width;
    int32_t height;
    LargeArray<PackedVector> packedBright;
    LargeArray<PackedVector> packedDark;
    LargeArray<SeedVector> wideBright;
    LargeArray<SeedVector> wideDark;
};

/// Whether the pair's fields are stored packed.
inline bool isPacked(const FieldPair &pair) {
    return fitsPacked(pair.width, pair.height);
}

/// The bytes a cell of both fields of a pair of this size takes.
constexpr std::size_t fieldPairCellBytes(int32_t width, int32_t height) {
    return fitsPacked(width, height) ? 2 * sizeof(PackedVector) : 2 * sizeof(SeedVector);
}

/// Allocates both fields of width x height cells in the form of their size, unseeded, keeping
/// the pair's blocks of that form where they are large enough (fitLarge) and giving back those
/// of the other; false, with nothing kept, when there is not enough memory.
inline bool allocateFieldPair(int32_t width, int32_t height, FieldPair &pair) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pair.width = width;
    pair.height = height;
    bool allocated = false;
    if (isPacked(pair)) {
        pair.wideBright.reset();
        pair.wideDark.reset();
        allocated = fitLarge(pair.packedBright, cells) && fitLarge(pair.packedDark, cells);
    } else {
        pair.packedBright.reset();
        pair.packedDark.reset();
        allocated = fitLarge(pair.wideBright, cells) && fitLarge(pair.wideDark, cells);
    }
    if (!allocated) {
        pair = {};
    }
    return allocated;
}

/// The packed fields as views; only for a packed pair.
inline PackedView packedDarkView(const FieldPair &pair) {
    return {pair.packedDark.get(), pair.width, pair.height};
}
inline PackedView packedBrightView(const FieldPair &pair) {
    return {pair.packedBright.get(), pair.width, pair.height};
}

/// The SeedVector fields as views; only for a pair that is not packed.
inline FieldView wideDarkView(const FieldPair &pair) {
    return {pair.wideDark.get(), pair.width, pair.height};
}
inline FieldView wideBrightView(const FieldPair &pair) {
    return {pair.wideBright.get(), pair.width, pair.height};
}

/// visit(dark, bright) with the views of the pair's form (PackedView or FieldView), so that the
/// form is decided once and visit's loops are made for it; returns what visit returns.
template <typename Visit> decltype(auto) visitFields(const FieldPair &pair, Visit &&visit) {
    if (isPacked(pair)) {
        return visit(packedDarkView(pair), packedBrightView(pair));
    }
    return visit(wideDarkView(pair), wideBrightView(pair));
}

/// A vector as a cell of the given type; it must fit the type.
template <typename Cell> constexpr Cell cellOf(SeedVector v) {
    if constexpr (std::is_same_v<Cell, PackedVector>) {
        return packedOf(v);
    } else {
        return v;
    }
}

/// The pixels of a row that seedRowOf classifies at a time before it stores their cells: loops
/// of constant length, which the compiler turns into vector code, and the stores apart from the
/// reads of the pixels, which might otherwise be the same memory.
constexpr int32_t kSeedChunk = 16;

/// Seeds row y of both views from isBright(x) for every column x: the seed in the field of a
/// pixel's class, the far vector of the size in the other. Returns the row's bright pixels. The
/// seed is {0, 0}, so each cell is the far vector's word masked by the pixel's class rather
/// than a choice between two vectors, which the compiler makes a branch that an image of noise
/// mispredicts at every other pixel.
template <typename View, typename IsBright>
int64_t seedRowOf(View dark, View bright, int32_t y, IsBright &&isBright) {
    using Cell = CellOf<View>;
    using Offset = decltype(Cell::offsetX);
    static_assert(kSeedVector.offsetX == 0 && kSeedVector.offsetY == 0, "the seed is {0, 0}");
    const Cell far = cellOf<Cell>(farVectorFor(dark.width, dark.height));
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(dark.width);
    Cell *darkRow = dark.cells + start;
    Cell *brightRow = bright.cells + start;
    int64_t brightPixels = 0;
    // n cells of each row from the classes of their pixels (1 bright, 0 dark); the two rows are
    // different memory.
    const auto store = [far](Cell *__restrict darkCells, Cell *__restrict brightCells,
                             const Offset *classes, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const auto brightMask = static_cast<Offset>(-classes[i]); // all ones where bright
            const auto darkMask = static_cast<Offset>(~brightMask);
            brightCells[i].offsetX = static_cast<Offset>(far.offsetX & darkMask);
            brightCells[i].offsetY = static_cast<Offset>(far.offsetY & darkMask);
            darkCells[i].offsetX = static_cast<Offset>(far.offsetX & brightMask);
            darkCells[i].offsetY = static_cast<Offset>(far.offsetY & brightMask);
        }
    };
    Offset classes[kSeedChunk];
    int32_t x = 0;
    for (; x + kSeedChunk <= dark.width; x += kSeedChunk) {
        int32_t chunkBright = 0;
        for (int32_t i = 0; i < kSeedChunk; ++i) {
            classes[i] = isBright(x + i) ? 1 : 0;
            chunkBright += classes[i];
        }
        store(darkRow + x, brightRow + x, classes, kSeedChunk);
        brightPixels += chunkBright;
    }
    const int32_t rest = dark.width - x;
    for (int32_t i = 0; i < rest; ++i) {
        classes[i] = isBright(x + i) ? 1 : 0;
        brightPixels += classes[i];
    }
    store(darkRow + x, brightRow + x, classes, rest);
    return brightPixels;
}

/// seedRowOf on the pair's fields, in their form.
template <typename IsBright>
int64_t seedPairRow(const FieldPair &pair, int32_t y, IsBright &&isBright) {
    return visitFields(
        pair, [&](auto dark, auto bright) { return seedRowOf(dark, bright, y, isBright); });
}

/// One cell of the dark and of the bright field, in either form, with a branch on the form:
/// for checks and fixtures, not for loops over a field (visitFields).
inline SeedVector darkVectorAt(const FieldPair &pair, std::size_t i) {
    return isPacked(pair) ? vectorOf(pair.packedDark[i]) : pair.wideDark[i];
}
inline SeedVector brightVectorAt(const FieldPair &pair, std::size_t i) {
    return isPacked(pair) ? vectorOf(pair.packedBright[i]) : pair.wideBright[i];
}

/// Stores cell i of both fields, in either form; the vectors must fit the pair's form.
inline void setPairCell(FieldPair &pair, std::size_t i, SeedVector dark, SeedVector bright) {
    if (isPacked(pair)) {
        pair.packedDark[i] = packedOf(dark);
        pair.packedBright[i] = packedOf(bright);
    } else {
        pair.wideDark[i] = dark;
        pair.wideBright[i] = bright;
    }
}

} // namespace sdf
