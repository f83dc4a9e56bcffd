// The four sweeps of the propagation, organised for speed with the same result cell for cell.
//
// In every sweep a visit consults one neighbour that the same sweep has just written (left or
// right) and, in sweeps 1a and 2a, three cells of the finished neighbouring row. Only the first
// depends on the sweep's running value, so each row is done in two steps:
//  - offers: for every cell, the cell's own vector w and the best of the neighbouring row's
//    three candidates U are folded ahead, for the whole row, into the vector P that the visit
//    ends with unless the running neighbour wins, and the threshold T that it must beat;
//  - the serial sweep: the running candidate replaces P exactly when its squared length is
//    below T.
// Strict comparison in the procedure's order makes the visit's result the first shortest of
// (w, running candidate, U). With P the first shortest of (w, U), the running candidate wins
// when it is shorter than w and no longer than U, that is when its squared length is below
// T = min(|w|², |U|² + 1); otherwise the result is P. Sweeps 1b and 2b have no U: P = w and
// T = |w|².
//
// Within a row a vector is packed into one 32-bit word, offsetX in the low half and offsetY in
// the high half (every offset lies within ±10000), so that SSE2 forms four squared lengths at
// once. The serial sweeps keep the halves biased by 0x8000, so that a horizontal step never
// borrows from the other half, and carry the squared length along instead of recomputing it:
// one more step (s, 0) changes it by the gain 1 + 2·s·offsetX, and the gain by 2.
//
// A row whose cells are all seeds is left as it is: nothing is shorter than a seed. The offers
// are formed eight cells at a time where the processor has AVX2, else four at a time with SSE2.
#include "propagate_seeds.h"

// SSE2 is part of every x86-64; AVX2 is used only where the processor reports it at run time.
// FIELD_SCALAR and FIELD_NO_AVX2 select the narrower forms, so that the tests check them too.
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
#define FIELD_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && !defined(FIELD_NO_AVX2)
#define FIELD_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace {

constexpr int32_t kFarLength =
    kFarVector.offsetX * kFarVector.offsetX + kFarVector.offsetY * kFarVector.offsetY;
constexpr uint32_t kBias = 0x80008000U;

constexpr uint32_t pack(int32_t x, int32_t y) {
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16U;
}

constexpr uint32_t kFarBiased = pack(kFarVector.offsetX, kFarVector.offsetY) ^ kBias;

// A finished row, biased, with an outside cell holding kFarVector at each end: column c is
// index c + 1.
struct NeighbourRow {
    uint32_t vector[kFieldSize + 2];
};

// What every visit of one serial sweep starts from: P (biased) with its squared length and
// gain, and T. In a row's second sweep T is P's own squared length.
struct RowOffers {
    uint32_t vector[kFieldSize];
    int32_t length[kFieldSize];
    int32_t gain[kFieldSize];
    int32_t threshold[kFieldSize];
};

void fillFar(NeighbourRow &row) {
    for (uint32_t &v : row.vector) {
        v = kFarBiased;
    }
}

#if defined(FIELD_SSE2)

__m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// Four packed vectors of the neighbour row from the given index on, without the bias: each
// half is then a two's complement 16-bit offset, as _mm_madd_epi16 squares and sums them.
__m128i loadUnbiased(const NeighbourRow &near, int32_t index) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&near.vector[index])),
                         _mm_set1_epi32(static_cast<int32_t>(kBias)));
}

// Offers for sweep 1a (Dy = -1, the row above) or 2a (Dy = +1, the row below): each cell's own
// vector folded with the candidates of the neighbouring row straight across, then diagonally
// towards column -1, then towards column +1, in that order. Gains are for a serial sweep whose
// running neighbour lies at step (Dx, 0). Returns whether every cell of the row is a seed.
template <int32_t Dy, int32_t Dx>
bool offersFromRow(const SeedVector *cells, const NeighbourRow &near, RowOffers &offers) {
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(kBias));
    __m128i anyLength = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i straight = _mm_set1_epi32(static_cast<int32_t>(pack(0, Dy)));
    const __m128i towardsLeft = _mm_set1_epi32(static_cast<int32_t>(pack(-1, Dy)));
    const __m128i towardsRight = _mm_set1_epi32(static_cast<int32_t>(pack(+1, Dy)));
    for (int32_t c = 0; c < kFieldSize; c += 4) {
        // Index c + 1 is column c, straight across; c and c + 2 are the diagonal neighbours.
        __m128i u = _mm_add_epi16(loadUnbiased(near, c + 1), straight);
        __m128i ul = _mm_madd_epi16(u, u);

        const __m128i l = _mm_add_epi16(loadUnbiased(near, c), towardsLeft);
        const __m128i ll = _mm_madd_epi16(l, l);
        __m128i shorter = _mm_cmpgt_epi32(ul, ll);
        u = select(shorter, l, u);
        ul = select(shorter, ll, ul);

        const __m128i r = _mm_add_epi16(loadUnbiased(near, c + 2), towardsRight);
        const __m128i rl = _mm_madd_epi16(r, r);
        shorter = _mm_cmpgt_epi32(ul, rl);
        u = select(shorter, r, u);
        ul = select(shorter, rl, ul);

        const __m128i w =
            _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&cells[c])),
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(&cells[c + 2])));
        const __m128i wl = _mm_madd_epi16(w, w);
        anyLength = _mm_or_si128(anyLength, wl);
        const __m128i across = _mm_cmpgt_epi32(wl, ul);
        const __m128i p = select(across, u, w);
        const __m128i twiceX = _mm_srai_epi32(_mm_slli_epi32(p, 16), 15);
        const __m128i gain = Dx > 0 ? _mm_add_epi32(one, twiceX) : _mm_sub_epi32(one, twiceX);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&offers.vector[c]), _mm_xor_si128(p, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&offers.length[c]), select(across, ul, wl));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&offers.gain[c]), gain);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&offers.threshold[c]),
                         select(across, _mm_add_epi32(ul, one), wl));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(anyLength, _mm_setzero_si128())) == 0xFFFF;
}

// Unpacks a finished row into the field's cells.
void storeRow(const NeighbourRow &near, SeedVector *cells) {
    for (int32_t c = 0; c < kFieldSize; c += 4) {
        const __m128i v = loadUnbiased(near, c + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&cells[c]),
                         _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&cells[c + 2]),
                         _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
    }
}

#endif

#if defined(FIELD_AVX2)

#define FIELD_AVX2_FUNCTION __attribute__((target("avx2")))

FIELD_AVX2_FUNCTION __m256i loadUnbiased8(const NeighbourRow &near, int32_t index) {
    return _mm256_xor_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&near.vector[index])),
        _mm256_set1_epi32(static_cast<int32_t>(kBias)));
}

// The offers of offersFromRow, eight cells at a time.
template <int32_t Dy, int32_t Dx>
FIELD_AVX2_FUNCTION bool offersFromRowAvx2(const SeedVector *cells, const NeighbourRow &near,
                                           RowOffers &offers) {
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(kBias));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i straight = _mm256_set1_epi32(static_cast<int32_t>(pack(0, Dy)));
    const __m256i towardsLeft = _mm256_set1_epi32(static_cast<int32_t>(pack(-1, Dy)));
    const __m256i towardsRight = _mm256_set1_epi32(static_cast<int32_t>(pack(+1, Dy)));
    __m256i anyLength = _mm256_setzero_si256();
    for (int32_t c = 0; c < kFieldSize; c += 8) {
        __m256i u = _mm256_add_epi16(loadUnbiased8(near, c + 1), straight);
        __m256i ul = _mm256_madd_epi16(u, u);

        const __m256i l = _mm256_add_epi16(loadUnbiased8(near, c), towardsLeft);
        const __m256i ll = _mm256_madd_epi16(l, l);
        __m256i shorter = _mm256_cmpgt_epi32(ul, ll);
        u = _mm256_blendv_epi8(u, l, shorter);
        ul = _mm256_blendv_epi8(ul, ll, shorter);

        const __m256i r = _mm256_add_epi16(loadUnbiased8(near, c + 2), towardsRight);
        const __m256i rl = _mm256_madd_epi16(r, r);
        shorter = _mm256_cmpgt_epi32(ul, rl);
        u = _mm256_blendv_epi8(u, r, shorter);
        ul = _mm256_blendv_epi8(ul, rl, shorter);

        // Packing works within each 128-bit half; the permutation restores column order.
        const __m256i w = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&cells[c])),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&cells[c + 4]))),
            0xD8);
        const __m256i wl = _mm256_madd_epi16(w, w);
        anyLength = _mm256_or_si256(anyLength, wl);
        const __m256i across = _mm256_cmpgt_epi32(wl, ul);
        const __m256i p = _mm256_blendv_epi8(w, u, across);
        const __m256i twiceX = _mm256_srai_epi32(_mm256_slli_epi32(p, 16), 15);
        const __m256i gain = Dx > 0 ? _mm256_add_epi32(one, twiceX) : _mm256_sub_epi32(one, twiceX);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&offers.vector[c]),
                            _mm256_xor_si256(p, bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&offers.length[c]),
                            _mm256_blendv_epi8(wl, ul, across));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&offers.gain[c]), gain);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&offers.threshold[c]),
                            _mm256_blendv_epi8(wl, _mm256_add_epi32(ul, one), across));
    }
    return _mm256_testz_si256(anyLength, anyLength) != 0;
}

#endif

#if !defined(FIELD_SSE2)

constexpr int32_t unpackX(uint32_t packed) {
    return static_cast<int16_t>(packed & 0xFFFFU);
}
constexpr int32_t unpackY(uint32_t packed) {
    return static_cast<int16_t>(packed >> 16U);
}

int32_t packedLength(uint32_t packed) {
    const int32_t x = unpackX(packed);
    const int32_t y = unpackY(packed);
    return x * x + y * y;
}

// The same offers one cell at a time, for targets without SSE2.
template <int32_t Dy, int32_t Dx>
bool offersFromRow(const SeedVector *cells, const NeighbourRow &near, RowOffers &offers) {
    bool allSeeds = true;
    for (int32_t c = 0; c < kFieldSize; ++c) {
        const uint32_t above[3] = {near.vector[c + 1] ^ kBias, near.vector[c] ^ kBias,
                                   near.vector[c + 2] ^ kBias};
        const int32_t steps[3] = {0, -1, +1};
        uint32_t u = 0;
        int32_t ul = 0;
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t candidate = pack(unpackX(above[k]) + steps[k], unpackY(above[k]) + Dy);
            const int32_t length = packedLength(candidate);
            if (k == 0 || length < ul) {
                u = candidate;
                ul = length;
            }
        }
        const uint32_t w = pack(cells[c].offsetX, cells[c].offsetY);
        const int32_t wl = packedLength(w);
        allSeeds = allSeeds && wl == 0;
        const bool across = ul < wl;
        const uint32_t p = across ? u : w;
        offers.vector[c] = p ^ kBias;
        offers.length[c] = across ? ul : wl;
        offers.gain[c] = 1 + 2 * Dx * unpackX(p);
        offers.threshold[c] = across ? ul + 1 : wl;
    }
    return allSeeds;
}

void storeRow(const NeighbourRow &near, SeedVector *cells) {
    for (int32_t c = 0; c < kFieldSize; ++c) {
        const uint32_t v = near.vector[c + 1] ^ kBias;
        cells[c] = {unpackX(v), unpackY(v)};
    }
}

#endif

// The serial sweep in direction Dir (+1: columns ascending, consulting the left neighbour at
// step (-1, 0); -1: descending, consulting the right one at (+1, 0)), starting from the outside
// position, which holds kFarVector. Each result goes to emit(column, biased vector, length).
template <int32_t Dir, bool SecondSweep, typename Emit>
inline void serialSweep(const RowOffers &offers, Emit emit) {
    constexpr int32_t kStep = -Dir;
    uint32_t v = kFarBiased;
    int32_t length = kFarLength;
    int32_t gain = 1 + 2 * kStep * kFarVector.offsetX;
#pragma GCC unroll 2
    for (int32_t n = 0; n < kFieldSize; ++n) {
        const int32_t c = Dir > 0 ? n : kFieldSize - 1 - n;
        const int32_t candidate = length + gain;
        const bool carried = candidate < (SecondSweep ? offers.length[c] : offers.threshold[c]);
        v = carried ? v + static_cast<uint32_t>(kStep) : offers.vector[c];
        length = carried ? candidate : offers.length[c];
        gain = carried ? gain + 2 : offers.gain[c];
        emit(c, v, length);
    }
}

// Turns the results of a row's first sweep into the offers of its second: P is the cell's
// value and T its squared length; the gains follow with gainsForSecondSweep.
auto intoSecondSweep(RowOffers &offers) {
    return [&offers](int32_t c, uint32_t v, int32_t length) {
        offers.vector[c] = v;
        offers.length[c] = length;
    };
}

// The gains of a second sweep whose running neighbour lies at step (Dx, 0), from its offers'
// biased vectors. The compiler vectorises this loop by itself.
template <int32_t Dx> void gainsForSecondSweep(RowOffers &offers) {
    for (int32_t c = 0; c < kFieldSize; ++c) {
        offers.gain[c] = 1 + 2 * Dx * (static_cast<int32_t>(offers.vector[c] & 0xFFFFU) - 0x8000);
    }
}

// Keeps a row's final results as the next row's neighbour.
auto intoNeighbourRow(NeighbourRow &near) {
    return [&near](int32_t c, uint32_t v, int32_t /*length*/) { near.vector[c + 1] = v; };
}

SeedVector *rowCells(VectorField &field, int32_t row) {
    return &field[static_cast<std::size_t>(row) * kFieldSize];
}

// A row of seeds stays as it is: no candidate is shorter than a seed's own length 0. So both
// of its sweeps can be skipped; the next row sees seeds.
void keepSeedRow(NeighbourRow &near) {
    for (int32_t c = 1; c <= kFieldSize; ++c) {
        near.vector[c] = kBias;
    }
}

// The offers in the wide form where the processor has it, else in the narrow one.
template <bool Wide, int32_t Dy, int32_t Dx>
bool rowOffers(const SeedVector *cells, const NeighbourRow &near, RowOffers &row) {
#if defined(FIELD_AVX2)
    if constexpr (Wide) {
        return offersFromRowAvx2<Dy, Dx>(cells, near, row);
    }
#endif
    return offersFromRow<Dy, Dx>(cells, near, row);
}

// Both passes, with the row offers of the wide or the narrow form.
template <bool Wide> void propagateRows(VectorField &field) {
    NeighbourRow near;
    RowOffers first;
    RowOffers second;

    fillFar(near);
    for (int32_t row = 0; row < kFieldSize; ++row) {
        if (rowOffers<Wide, -1, -1>(rowCells(field, row), near, first)) {
            keepSeedRow(near);
            continue;
        }
        serialSweep<+1, false>(first, intoSecondSweep(second));
        gainsForSecondSweep<+1>(second);
        serialSweep<-1, true>(second, intoNeighbourRow(near));
        storeRow(near, rowCells(field, row));
    }

    fillFar(near);
    for (int32_t row = kFieldSize - 1; row >= 0; --row) {
        if (rowOffers<Wide, +1, +1>(rowCells(field, row), near, first)) {
            keepSeedRow(near);
            continue;
        }
        serialSweep<-1, false>(first, intoSecondSweep(second));
        gainsForSecondSweep<-1>(second);
        serialSweep<+1, true>(second, intoNeighbourRow(near));
        storeRow(near, rowCells(field, row));
    }
}

} // namespace

void propagateSeeds(VectorField &field) {
#if defined(FIELD_AVX2)
    static const bool wide = static_cast<bool>(__builtin_cpu_supports("avx2"));
    if (wide) {
        propagateRows<true>(field);
        return;
    }
#endif
    propagateRows<false>(field);
}

#include "propagate_seeds_reference.h"

void propagateSeeds(FieldView field, std::byte * /*rows*/) {
    propagateSeedsReference(field);
}
