/*
 * Owns the buffers behind one coverage image's planes and runs their preparation. A field is
 * allocated or refitted to a size and form, its coverage is written row by row, and then
 * preparation turns that coverage into the planes from which distances are read. The propagated
 * form can be prepared in one call or in steps: seeding first, then the two completions in either
 * order. The capacities kept beside the current size let one field serve images of varying sizes
 * without new memory each time.
 */
#include "coverage_field.h"

#include "propagate_seeds.h"

#include <algorithm>

namespace sdf {

// Working rows count twice because the propagated form keeps one buffer for each of its two
// fields. With packed fields a pixel takes 1 byte of coverage, its piece and 2 x 4 bytes of
// vectors; only the exact form adds the block starts.
std::size_t coverageFieldSize(int32_t width, int32_t height, CoverageForm form) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t starts =
        form == CoverageForm::exact ? (edgeBlockCount(width, height) + 1) * sizeof(int32_t) : 0;
    return cells * coverageBytesPerPixel(width, height, form) + starts +
           2 * coverageRowsSize(width, height);
}

namespace {

// Whether the propagated form's fields of this size are packed.
bool packedFields(int32_t width, int32_t height, CoverageForm form) {
    return form == CoverageForm::propagated && fitsPacked(width, height);
}

// Allocates blocks of the given sizes, at least those width x height needs.
bool allocateBlocks(int32_t width, int32_t height, CoverageForm form, std::size_t cells,
                    std::size_t rows, std::size_t blocks, CoverageField &field) {
    // Releases the earlier buffers before new ones are requested, so both sets are not held at
    // once. The capacities arrive by value, so those a caller read from this field survive the
    // reset.
    field = {};
    field.cellCapacity = cells;
    field.rowsCapacity = rows;
    field.blockCapacity = blocks;
    field.width = width;
    field.height = height;
    field.form = form;
    field.coverage = allocateLarge<uint8_t>(cells);
    field.pieces = allocateLarge<EdgePiece>(cells);
    field.rows = allocateLarge<std::byte>(rows);
    bool allocated = field.coverage && field.pieces && field.rows;
    if (form == CoverageForm::exact) {
        field.towardsDark = allocateLarge<SeedVector>(cells);
        field.toHard = allocateLarge<int32_t>(cells);
        field.toEdge = allocateLarge<int32_t>(cells);
        field.blockStarts = allocateLarge<int32_t>(blocks);
        allocated =
            allocated && field.towardsDark && field.toHard && field.toEdge && field.blockStarts;
    } else {
        if (packedFields(width, height, form)) {
            field.packedDark = allocateLarge<PackedVector>(cells);
            field.packedBright = allocateLarge<PackedVector>(cells);
            allocated = allocated && field.packedDark && field.packedBright;
        } else {
            field.towardsDark = allocateLarge<SeedVector>(cells);
            field.towardsBright = allocateLarge<SeedVector>(cells);
            allocated = allocated && field.towardsDark && field.towardsBright;
        }
        // Separate rows for the bright field let both completions run at the same time.
        field.brightRows = allocateLarge<std::byte>(rows);
        allocated = allocated && field.brightRows;
    }
    // A partial allocation is dropped whole; the null coverage then makes a later fit allocate
    // anew.
    if (!allocated) {
        field = {};
        return false;
    }
    return true;
}

std::size_t cellsOf(int32_t width, int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

bool allocateCoverageField(int32_t width, int32_t height, CoverageForm form, CoverageField &field) {
    return allocateBlocks(width, height, form, cellsOf(width, height),
                          coverageRowsSize(width, height), edgeBlockCount(width, height) + 1,
                          field);
}

// Reuses the buffers when form and cell type match and all three capacities suffice. The coverage
// must then be written and prepared again, as the planes still hold the earlier image. On failure
// the field is left empty.
bool fitCoverageField(int32_t width, int32_t height, CoverageForm form, CoverageField &field) {
    const std::size_t cells = cellsOf(width, height);
    const std::size_t rows = coverageRowsSize(width, height);
    const std::size_t blocks = edgeBlockCount(width, height) + 1;
    // The same form, its fields in the same cells (packed or not) as the new size takes.
    const bool same = field.coverage && field.form == form &&
                      static_cast<bool>(field.packedDark) == packedFields(width, height, form);
    if (same && cells <= field.cellCapacity && rows <= field.rowsCapacity &&
        blocks <= field.blockCapacity) {
        field.width = width;
        field.height = height;
        return true;
    }
    // Capacities never shrink while the cell type stays the same: with 20000 cells held, a 100 x
    // 150 image that lacks only rows still gets 20000 cells, so alternating between two shapes
    // soon stops allocating.
    return allocateBlocks(width, height, form, same ? std::max(cells, field.cellCapacity) : cells,
                          same ? std::max(rows, field.rowsCapacity) : rows,
                          same ? std::max(blocks, field.blockCapacity) : blocks, field);
}

// Rows lie the current width apart, whatever the capacity: at width 100, row 2 starts at byte 200.
// A refit to another width therefore moves them.
uint8_t *coverageRow(CoverageField &field, int32_t y) {
    return field.coverage.get() +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(field.width);
}

// The values follow the member order of CoveragePlanes. The planes own nothing and point at the
// field's own generation, so they hold only while the field stays in place and keeps its buffers.
CoveragePlanes coveragePlanesOf(const CoverageField &field) {
    return {field.form,
            field.coverage.get(),
            field.width,
            field.height,
            field.pieces.get(),
            field.towardsDark.get(),
            field.towardsBright.get(),
            field.packedDark.get(),
            field.packedBright.get(),
            field.toHard.get(),
            field.toEdge.get(),
            field.blockStarts.get(),
            &field.generation};
}

void prepareCoverageField(CoverageField &field) {
    if (field.form == CoverageForm::propagated) {
        seedCoverageField(field);
        completeBothFields(field);
        return;
    }
    // The propagated branch gets its generation while seeding; here it must be taken explicitly,
    // or a row work could reuse pieces of the previous content.
    field.generation = nextCoverageGeneration();
    prepareCoveragePlanes(coveragePlanesOf(field), field.rows.get());
}

// Needs the coverage complete. Both completions must follow before distances are read, since they
// change the fields without taking a new generation.
void seedCoverageField(CoverageField &field) {
    field.generation = nextCoverageGeneration();
    seedCoveragePlanes(coveragePlanesOf(field));
}

// For the propagated form after seeding. It touches only the dark field and its rows, so it can
// run beside completeTowardsBright.
void completeTowardsDark(CoverageField &field) {
    if (field.packedDark) {
        propagateSeeds(PackedView{field.packedDark.get(), field.width, field.height},
                       field.rows.get());
        return;
    }
    propagateSeeds(FieldView{field.towardsDark.get(), field.width, field.height}, field.rows.get());
}

void completeTowardsBright(CoverageField &field) {
    if (field.packedBright) {
        propagateSeeds(PackedView{field.packedBright.get(), field.width, field.height},
                       field.brightRows.get());
        return;
    }
    propagateSeeds(FieldView{field.towardsBright.get(), field.width, field.height},
                   field.brightRows.get());
}

// Does the work of both single completions in one call, so it replaces them after seeding. Testing
// packedDark is enough, because the two packed fields are allocated together.
void completeBothFields(CoverageField &field) {
    if (field.packedDark) {
        propagateSeedPair(PackedView{field.packedDark.get(), field.width, field.height},
                          PackedView{field.packedBright.get(), field.width, field.height},
                          field.rows.get(), field.brightRows.get());
        return;
    }
    propagateSeedPair(FieldView{field.towardsDark.get(), field.width, field.height},
                      FieldView{field.towardsBright.get(), field.width, field.height},
                      field.rows.get(), field.brightRows.get());
}

} // namespace sdf
