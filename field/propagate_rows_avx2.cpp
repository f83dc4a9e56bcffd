// The narrow form's rows with their offers eight cells at a time, in AVX2. This file alone is
// built for AVX2, and the propagation calls it only where the processor reports AVX2.
#include "propagate_rows_avx2.h"

#include "propagate_rows.h"

#include <immintrin.h>

namespace sdf {
namespace {

// The narrow form's cells eight at a time, in AVX2.
struct Avx2Lanes {
    using V = __m256i;
    static constexpr int32_t kCells = 8;

    static V load(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
    static void store(void *p, V v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }
    static V set1(uint32_t value) { return _mm256_set1_epi32(static_cast<int32_t>(value)); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V bitOr(V a, V b) { return _mm256_or_si256(a, b); }
    static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V squares(V v) { return _mm256_madd_epi16(v, v); }
    static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    // The masks are whole lanes of ones or zeros, so the blend by their sign bits takes them as
    // they are (the byte blend's form makes GCC compute each mask's sign bytes again first).
    static V select(V mask, V ifSet, V ifClear) {
        return _mm256_castps_si256(_mm256_blendv_ps(
            _mm256_castsi256_ps(ifClear), _mm256_castsi256_ps(ifSet), _mm256_castsi256_ps(mask)));
    }
    static V twiceLow(V v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 15); }
    static V signOf(V v) { return _mm256_srai_epi32(v, 31); }
    static bool allZero(V v) { return _mm256_testz_si256(v, v) != 0; }
    static V withFirstLane(V v, uint32_t word) {
        const V moved = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
        return _mm256_blend_epi32(moved, set1(word), 0x01);
    }
    static V withLastLane(V v, uint32_t word) {
        const V moved = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
        return _mm256_blend_epi32(moved, set1(word), 0x80);
    }
    // Packing works within each 128-bit half; the permutation restores column order.
    static V loadCells(const SeedVector *cells) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(load(&cells[0]), load(&cells[4])), 0xD8);
    }
    static void storeCells(SeedVector *cells, V v) {
        store(&cells[0], _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v)));
        store(&cells[4], _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1)));
    }
    static V loadCells(const PackedVector *cells) { return load(cells); }
    static void storeCells(PackedVector *cells, V v) { store(cells, v); }
    static V loadHighHalves(const uint64_t *words) {
        const __m256i half = _mm256_set1_epi64x(int64_t{1} << 31);
        const __m256 a = _mm256_castsi256_ps(_mm256_add_epi64(load(&words[0]), half));
        const __m256 b = _mm256_castsi256_ps(_mm256_add_epi64(load(&words[4]), half));
        return _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
    }
    static bool anyChange(const int32_t *startBefore, const int32_t *threshold,
                          const uint32_t *candidateBefore, const uint32_t *candidate, V step) {
        const V wins = greater(load(threshold), load(startBefore));
        const V same = _mm256_cmpeq_epi32(add16(load(candidateBefore), step), load(candidate));
        return _mm256_testc_si256(same, wins) == 0;
    }
    // The interleaving works within each 128-bit half: lanes 0, 1, 4, 5 give the first four
    // words and 2, 3, 6, 7 the last, so the lanes' pairs are put in that order first.
    static V inWordOrder(V v) { return _mm256_permute4x64_epi64(v, 0xD8); }
    static void storeWords(uint64_t *words, V low, V high) {
        store(&words[0], _mm256_unpacklo_epi32(low, high));
        store(&words[4], _mm256_unpackhi_epi32(low, high));
    }
};

} // namespace

void propagateRowsAvx2(FieldView field, std::byte *rows) {
    if (field.width == kFieldSize) {
        propagateRows<Narrow, Avx2Lanes, kFieldSize>(field, rows);
    } else {
        propagateRows<Narrow, Avx2Lanes>(field, rows);
    }
}

void propagatePairRowsAvx2(FieldView a, FieldView b, std::byte *rowsA, std::byte *rowsB) {
    if (a.width == kFieldSize) {
        propagatePairRows<Narrow, Avx2Lanes, kFieldSize>(a, b, rowsA, rowsB);
    } else {
        propagatePairRows<Narrow, Avx2Lanes>(a, b, rowsA, rowsB);
    }
}

void propagateRowsAvx2(PackedView field, std::byte *rows) {
    if (field.width == kFieldSize) {
        propagateRows<Narrow, Avx2Lanes, kFieldSize>(field, rows);
    } else {
        propagateRows<Narrow, Avx2Lanes>(field, rows);
    }
}

void propagatePairRowsAvx2(PackedView a, PackedView b, std::byte *rowsA, std::byte *rowsB) {
    if (a.width == kFieldSize) {
        propagatePairRows<Narrow, Avx2Lanes, kFieldSize>(a, b, rowsA, rowsB);
    } else {
        propagatePairRows<Narrow, Avx2Lanes>(a, b, rowsA, rowsB);
    }
}

void propagateFirstPassAvx2(PackedView field, std::byte *rows, int32_t begin, int32_t end) {
    if (field.width == kFieldSize) {
        propagateFirstPassRows<Narrow, Avx2Lanes, kFieldSize>(field, rows, begin, end);
    } else {
        propagateFirstPassRows<Narrow, Avx2Lanes>(field, rows, begin, end);
    }
}

void propagateSecondPassAvx2(PackedView field, std::byte *rows) {
    if (field.width == kFieldSize) {
        propagateSecondPassRows<Narrow, Avx2Lanes, kFieldSize>(field, rows);
    } else {
        propagateSecondPassRows<Narrow, Avx2Lanes>(field, rows);
    }
}

} // namespace sdf
