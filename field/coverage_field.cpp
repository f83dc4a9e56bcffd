#include "coverage_field.h"

#include "propagate_seeds.h"

namespace sdf {

std::size_t coverageFieldSize(int32_t width, int32_t height, CoverageForm form) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t starts =
        form == CoverageForm::exact ? (edgeBlockCount(width, height) + 1) * sizeof(int32_t) : 0;
    return cells * kCoverageBytesPerPixel + starts + 2 * coverageRowsSize(width, height);
}

bool allocateCoverageField(int32_t width, int32_t height, CoverageForm form, CoverageField &field) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t rows = coverageRowsSize(width, height);
    field = {};
    field.width = width;
    field.height = height;
    field.form = form;
    field.coverage = allocateLarge<uint8_t>(cells);
    field.pieces = allocateLarge<EdgePiece>(cells);
    field.towardsDark = allocateLarge<SeedVector>(cells);
    field.rows = allocateLarge<std::byte>(rows);
    bool allocated = field.coverage && field.pieces && field.towardsDark && field.rows;
    if (form == CoverageForm::exact) {
        field.toHard = allocateLarge<int32_t>(cells);
        field.toEdge = allocateLarge<int32_t>(cells);
        field.blockStarts = allocateLarge<int32_t>(edgeBlockCount(width, height) + 1);
        allocated = allocated && field.toHard && field.toEdge && field.blockStarts;
    } else {
        field.towardsBright = allocateLarge<SeedVector>(cells);
        field.brightRows = allocateLarge<std::byte>(rows);
        allocated = allocated && field.towardsBright && field.brightRows;
    }
    if (!allocated) {
        field = {};
        return false;
    }
    return true;
}

uint8_t *coverageRow(CoverageField &field, int32_t y) {
    return field.coverage.get() +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(field.width);
}

CoveragePlanes coveragePlanesOf(const CoverageField &field) {
    return {field.form,
            field.coverage.get(),
            field.width,
            field.height,
            field.pieces.get(),
            field.towardsDark.get(),
            field.towardsBright.get(),
            field.toHard.get(),
            field.toEdge.get(),
            field.blockStarts.get()};
}

void prepareCoverageField(CoverageField &field) {
    prepareCoveragePlanes(coveragePlanesOf(field), field.rows.get());
}

void seedCoverageField(CoverageField &field) {
    seedCoveragePlanes(coveragePlanesOf(field));
}

void completeTowardsDark(CoverageField &field) {
    propagateSeeds({field.towardsDark.get(), field.width, field.height}, field.rows.get());
}

void completeTowardsBright(CoverageField &field) {
    propagateSeeds({field.towardsBright.get(), field.width, field.height}, field.brightRows.get());
}

} // namespace sdf
