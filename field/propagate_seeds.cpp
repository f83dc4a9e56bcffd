// The propagation's entry points: each field in the form its size takes (32-bit packing up to
// 10922 on a side, 64-bit beyond; packed fields always the former) and the processor runs
// (AVX2 where it reports it, else SSE2 on x86-64, else one cell at a time). The viewer's width runs
// with its length known ahead.
#include "propagate_seeds.h"

#include "propagate_rows.h"

// FIELD_AVX2_ROWS: the library is built with the AVX2 form beside this file.
#if defined(FIELD_AVX2_ROWS)
#include "propagate_rows_avx2.h"
#endif

namespace sdf {

namespace {

#if defined(FIELD_AVX2_ROWS)
bool hasAvx2() {
    static const bool avx2 = static_cast<bool>(__builtin_cpu_supports("avx2"));
    return avx2;
}
#endif

} // namespace

void propagateSeeds(FieldView field, std::byte *rows) {
    if (std::max(field.width, field.height) > kNarrowSideLimit) {
        propagateRows<Wide, NoLanes>(field, rows);
        return;
    }
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagateRowsAvx2(field, rows);
        return;
    }
#endif
    if (field.width == kFieldSize) {
        propagateRows<Narrow, NarrowLanes, kFieldSize>(field, rows);
    } else {
        propagateRows<Narrow, NarrowLanes>(field, rows);
    }
}

void propagateSeedPair(FieldView dark, FieldView bright, std::byte *darkRows,
                       std::byte *brightRows) {
    if (std::max(dark.width, dark.height) > kNarrowSideLimit) {
        propagatePairRows<Wide, NoLanes>(dark, bright, darkRows, brightRows);
        return;
    }
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagatePairRowsAvx2(dark, bright, darkRows, brightRows);
        return;
    }
#endif
    if (dark.width == kFieldSize) {
        propagatePairRows<Narrow, NarrowLanes, kFieldSize>(dark, bright, darkRows, brightRows);
    } else {
        propagatePairRows<Narrow, NarrowLanes>(dark, bright, darkRows, brightRows);
    }
}

void propagateSeeds(PackedView field, std::byte *rows) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagateRowsAvx2(field, rows);
        return;
    }
#endif
    if (field.width == kFieldSize) {
        propagateRows<Narrow, NarrowLanes, kFieldSize>(field, rows);
    } else {
        propagateRows<Narrow, NarrowLanes>(field, rows);
    }
}

void propagateSeedPair(PackedView dark, PackedView bright, std::byte *darkRows,
                       std::byte *brightRows) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagatePairRowsAvx2(dark, bright, darkRows, brightRows);
        return;
    }
#endif
    if (dark.width == kFieldSize) {
        propagatePairRows<Narrow, NarrowLanes, kFieldSize>(dark, bright, darkRows, brightRows);
    } else {
        propagatePairRows<Narrow, NarrowLanes>(dark, bright, darkRows, brightRows);
    }
}

void propagateFirstPass(PackedView field, std::byte *rows, int32_t begin, int32_t end) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagateFirstPassAvx2(field, rows, begin, end);
        return;
    }
#endif
    if (field.width == kFieldSize) {
        propagateFirstPassRows<Narrow, NarrowLanes, kFieldSize>(field, rows, begin, end);
    } else {
        propagateFirstPassRows<Narrow, NarrowLanes>(field, rows, begin, end);
    }
}

void propagateSecondPass(PackedView field, std::byte *rows) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        sdf::propagateSecondPassAvx2(field, rows);
        return;
    }
#endif
    if (field.width == kFieldSize) {
        propagateSecondPassRows<Narrow, NarrowLanes, kFieldSize>(field, rows);
    } else {
        propagateSecondPassRows<Narrow, NarrowLanes>(field, rows);
    }
}

void propagateSeeds(VectorField &field) {
    alignas(32) std::byte rows[propagationRowsSize(kFieldSize)];
    propagateSeeds(viewOf(field), rows);
}

} // namespace sdf
