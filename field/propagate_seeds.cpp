// The four sweeps of the propagation, organised for speed with the same result cell for cell,
// for a field of any size.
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
// Within a row a vector is packed into one word, offsetX in the low half and offsetY in the
// high half, and the serial sweeps keep the halves biased by half their range, so that a
// horizontal step never borrows from the other half. They carry the squared length along
// instead of recomputing it: one more step (s, 0) changes it by the gain 1 + 2·s·offsetX, and
// the gain by 2. Fields up to 10922 cells on a side, whose vectors stay within ±32767 (the far
// value plus the side), pack into 32-bit words with 32-bit lengths, so that SSE2 forms four
// squared lengths at once (eight with AVX2, where the processor has it). Larger fields pack into
// 64-bit words with 64-bit lengths, one cell at a time. Both run the one body below.
//
// A row whose cells are all seeds is left as it is: nothing is shorter than a seed.
#include "propagate_seeds.h"

#include <algorithm>
#include <new>
#include <type_traits>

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

namespace sdf {

namespace {

// Vectors packed into 32-bit words: each half a 16-bit offset.
struct Narrow {
    using Packed = uint32_t;
    using Length = int32_t;
    static constexpr int kHalfBits = 16;
};

// Vectors packed into 64-bit words: each half a 32-bit offset.
struct Wide {
    using Packed = uint64_t;
    using Length = int64_t;
    static constexpr int kHalfBits = 32;
};

// The longest side whose vectors, the far ones included, fit 16-bit halves.
constexpr int32_t kNarrowSideLimit = 10922;

template <typename Form>
constexpr typename Form::Packed kHalfMask = (typename Form::Packed{1} << Form::kHalfBits) - 1;
template <typename Form>
constexpr typename Form::Packed kBias = (typename Form::Packed{1} << (Form::kHalfBits - 1)) *
                                        (kHalfMask<Form> + 2);

template <typename Form> constexpr typename Form::Packed pack(int32_t x, int32_t y) {
    using Packed = typename Form::Packed;
    return (static_cast<Packed>(x) & kHalfMask<Form>) |
           (static_cast<Packed>(y) & kHalfMask<Form>) << Form::kHalfBits;
}

template <typename Form> constexpr int32_t unpackX(typename Form::Packed packed) {
    using Half = std::conditional_t<Form::kHalfBits == 16, int16_t, int32_t>;
    return static_cast<Half>(packed & kHalfMask<Form>);
}

template <typename Form> constexpr int32_t unpackY(typename Form::Packed packed) {
    using Half = std::conditional_t<Form::kHalfBits == 16, int16_t, int32_t>;
    return static_cast<Half>(packed >> Form::kHalfBits);
}

template <typename Form> typename Form::Length lengthOf(int32_t x, int32_t y) {
    using Length = typename Form::Length;
    return static_cast<Length>(x) * x + static_cast<Length>(y) * y;
}

// What every visit of one serial sweep starts from: P (biased) with its squared length and
// gain, and T. In a row's second sweep T is P's own squared length.
template <typename Form> struct RowOffers {
    typename Form::Packed *vector;
    typename Form::Length *length;
    typename Form::Length *gain;
    typename Form::Length *threshold;
};

// The working rows of one propagation, carved from the caller's buffer. The finished
// neighbouring row is biased, with an outside cell holding the far vector at each end: column c
// is near[c + 1].
template <typename Form> struct Rows {
    typename Form::Packed *near;
    RowOffers<Form> first;
    RowOffers<Form> second;
};

// The next n elements of the buffer as an array of T, 8-byte aligned.
template <typename T> T *carve(std::byte *&bytes, int32_t n) {
    T *array = new (bytes) T[static_cast<std::size_t>(n)];
    bytes += (static_cast<std::size_t>(n) * sizeof(T) + 7) / 8 * 8;
    return array;
}

template <typename Form> RowOffers<Form> carveOffers(std::byte *&bytes, int32_t width) {
    using Length = typename Form::Length;
    RowOffers<Form> offers = {};
    offers.vector = carve<typename Form::Packed>(bytes, width);
    offers.length = carve<Length>(bytes, width);
    offers.gain = carve<Length>(bytes, width);
    offers.threshold = carve<Length>(bytes, width);
    return offers;
}

template <typename Form> Rows<Form> carveRows(std::byte *bytes, int32_t width) {
    Rows<Form> rows = {};
    rows.near = carve<typename Form::Packed>(bytes, width + 2);
    rows.first = carveOffers<Form>(bytes, width);
    rows.second = carveOffers<Form>(bytes, width);
    return rows;
}

// The offers of cells [begin, end) one cell at a time: for the wide form, the tail of a row that
// the vector forms leave, and targets without SSE2. Dy is -1 (sweep 1a, the row above) or +1
// (sweep 2a, the row below); the candidates of the neighbouring row come straight across, then
// diagonally towards column -1, then towards column +1, in that order. Gains are for a serial
// sweep whose running neighbour lies at step (Dx, 0). Returns whether every cell is a seed.
template <typename Form, int32_t Dy, int32_t Dx>
bool offersOneByOne(const SeedVector *cells, const typename Form::Packed *near,
                    const RowOffers<Form> &offers, int32_t begin, int32_t end) {
    using Length = typename Form::Length;
    bool allSeeds = true;
    // Each choice is a selection rather than a branch: on noise the shorter candidate is
    // anyone's guess, and mispredictions would cost more than the arithmetic.
    for (int32_t c = begin; c < end; ++c) {
        const typename Form::Packed straight = near[c + 1] ^ kBias<Form>;
        const typename Form::Packed left = near[c] ^ kBias<Form>;
        const typename Form::Packed right = near[c + 2] ^ kBias<Form>;
        int32_t ux = unpackX<Form>(straight);
        int32_t uy = unpackY<Form>(straight) + Dy;
        Length ul = lengthOf<Form>(ux, uy);
        const int32_t lx = unpackX<Form>(left) - 1;
        const int32_t ly = unpackY<Form>(left) + Dy;
        const Length ll = lengthOf<Form>(lx, ly);
        const bool towardsLeft = ll < ul;
        ux = towardsLeft ? lx : ux;
        uy = towardsLeft ? ly : uy;
        ul = towardsLeft ? ll : ul;
        const int32_t rx = unpackX<Form>(right) + 1;
        const int32_t ry = unpackY<Form>(right) + Dy;
        const Length rl = lengthOf<Form>(rx, ry);
        const bool towardsRight = rl < ul;
        ux = towardsRight ? rx : ux;
        uy = towardsRight ? ry : uy;
        ul = towardsRight ? rl : ul;

        const Length wl = lengthOf<Form>(cells[c].offsetX, cells[c].offsetY);
        allSeeds = allSeeds && wl == 0;
        const bool fromRow = ul < wl;
        const int32_t px = fromRow ? ux : cells[c].offsetX;
        const int32_t py = fromRow ? uy : cells[c].offsetY;
        offers.vector[c] = pack<Form>(px, py) ^ kBias<Form>;
        offers.length[c] = fromRow ? ul : wl;
        offers.gain[c] = 1 + 2 * Dx * static_cast<Length>(px);
        offers.threshold[c] = fromRow ? ul + 1 : wl;
    }
    return allSeeds;
}

// Unpacks cells [begin, end) of a finished row into the field.
template <typename Form>
void storeOneByOne(const typename Form::Packed *near, SeedVector *cells, int32_t begin,
                   int32_t end) {
    for (int32_t c = begin; c < end; ++c) {
        const typename Form::Packed v = near[c + 1] ^ kBias<Form>;
        cells[c] = {unpackX<Form>(v), unpackY<Form>(v)};
    }
}

#if defined(FIELD_SSE2)

__m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// Four packed vectors of the neighbour row from the given index on, without the bias: each
// half is then a two's complement 16-bit offset, as _mm_madd_epi16 squares and sums them.
__m128i loadUnbiased(const uint32_t *near, int32_t index) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&near[index])),
                         _mm_set1_epi32(static_cast<int32_t>(kBias<Narrow>)));
}

// offersOneByOne for the narrow form, four cells at a time over [0, end), end a multiple of 4.
template <int32_t Dy, int32_t Dx>
bool offersFourByFour(const SeedVector *cells, const uint32_t *near,
                      const RowOffers<Narrow> &offers, int32_t end) {
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(kBias<Narrow>));
    __m128i anyLength = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i straight = _mm_set1_epi32(static_cast<int32_t>(pack<Narrow>(0, Dy)));
    const __m128i towardsLeft = _mm_set1_epi32(static_cast<int32_t>(pack<Narrow>(-1, Dy)));
    const __m128i towardsRight = _mm_set1_epi32(static_cast<int32_t>(pack<Narrow>(+1, Dy)));
    for (int32_t c = 0; c < end; c += 4) {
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

// storeOneByOne for the narrow form, four cells at a time over [0, end).
void storeFourByFour(const uint32_t *near, SeedVector *cells, int32_t end) {
    for (int32_t c = 0; c < end; c += 4) {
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

FIELD_AVX2_FUNCTION __m256i loadUnbiased8(const uint32_t *near, int32_t index) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(&near[index])),
                            _mm256_set1_epi32(static_cast<int32_t>(kBias<Narrow>)));
}

// offersFourByFour eight cells at a time over [0, end), end a multiple of 8.
template <int32_t Dy, int32_t Dx>
FIELD_AVX2_FUNCTION bool offersEightByEight(const SeedVector *cells, const uint32_t *near,
                                            const RowOffers<Narrow> &offers, int32_t end) {
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(kBias<Narrow>));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i straight = _mm256_set1_epi32(static_cast<int32_t>(pack<Narrow>(0, Dy)));
    const __m256i towardsLeft = _mm256_set1_epi32(static_cast<int32_t>(pack<Narrow>(-1, Dy)));
    const __m256i towardsRight = _mm256_set1_epi32(static_cast<int32_t>(pack<Narrow>(+1, Dy)));
    __m256i anyLength = _mm256_setzero_si256();
    for (int32_t c = 0; c < end; c += 8) {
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

// The offers of a whole row: the narrow form's cells in groups as wide as the processor takes
// (eight with AVX2 when Eight is set, else four with SSE2), the rest one by one.
template <typename Form, bool Eight, int32_t Dy, int32_t Dx>
bool rowOffers(const SeedVector *cells, const typename Form::Packed *near,
               const RowOffers<Form> &offers, int32_t width) {
    int32_t grouped = 0;
    bool allSeeds = true;
    if constexpr (std::is_same_v<Form, Narrow>) {
#if defined(FIELD_AVX2)
        if constexpr (Eight) {
            grouped = width / 8 * 8;
            allSeeds = offersEightByEight<Dy, Dx>(cells, near, offers, grouped);
        }
#endif
#if defined(FIELD_SSE2)
        if constexpr (!Eight) {
            grouped = width / 4 * 4;
            allSeeds = offersFourByFour<Dy, Dx>(cells, near, offers, grouped);
        }
#endif
    }
    if (grouped == width) {
        return allSeeds;
    }
    const bool restSeeds = offersOneByOne<Form, Dy, Dx>(cells, near, offers, grouped, width);
    return allSeeds && restSeeds;
}

template <typename Form>
void storeRow(const typename Form::Packed *near, SeedVector *cells, int32_t width) {
    int32_t grouped = 0;
#if defined(FIELD_SSE2)
    if constexpr (std::is_same_v<Form, Narrow>) {
        grouped = width / 4 * 4;
        storeFourByFour(near, cells, grouped);
    }
#endif
    storeOneByOne<Form>(near, cells, grouped, width);
}

// The serial sweep in direction Dir (+1: columns ascending, consulting the left neighbour at
// step (-1, 0); -1: descending, consulting the right one at (+1, 0)), starting from the outside
// position, which holds the far vector. Each result goes to emit(column, biased vector, length).
template <typename Form, int32_t Dir, bool SecondSweep, typename Emit>
inline void serialSweep(RowOffers<Form> offers, int32_t width, SeedVector far, Emit emit) {
    using Packed = typename Form::Packed;
    using Length = typename Form::Length;
    constexpr int32_t kStep = -Dir;
    Packed v = pack<Form>(far.offsetX, far.offsetY) ^ kBias<Form>;
    Length length = lengthOf<Form>(far.offsetX, far.offsetY);
    Length gain = 1 + 2 * kStep * static_cast<Length>(far.offsetX);
    const Length *limit = SecondSweep ? offers.length : offers.threshold;
#pragma GCC unroll 2
    for (int32_t n = 0; n < width; ++n) {
        const int32_t c = Dir > 0 ? n : width - 1 - n;
        const Length candidate = length + gain;
        const bool carried = candidate < limit[c];
        v = carried ? v + static_cast<Packed>(kStep) : offers.vector[c];
        length = carried ? candidate : offers.length[c];
        gain = carried ? gain + 2 : offers.gain[c];
        emit(c, v, length);
    }
}

// Turns the results of a row's first sweep into the offers of its second: P is the cell's
// value and T its squared length; the gains follow with gainsForSecondSweep.
template <typename Form> auto intoSecondSweep(RowOffers<Form> offers) {
    return [offers](int32_t c, typename Form::Packed v, typename Form::Length length) {
        offers.vector[c] = v;
        offers.length[c] = length;
    };
}

// The gains of a second sweep whose running neighbour lies at step (Dx, 0), from its offers'
// biased vectors. The compiler vectorises this loop by itself once it knows that the two rows
// do not overlap.
template <typename Form, int32_t Dx>
void gainsForSecondSweep(RowOffers<Form> offers, int32_t width) {
    using Length = typename Form::Length;
    constexpr Length kHalfBias = Length{1} << (Form::kHalfBits - 1);
    const typename Form::Packed *__restrict vector = offers.vector;
    Length *__restrict gain = offers.gain;
    for (int32_t c = 0; c < width; ++c) {
        gain[c] = 1 + 2 * Dx * (static_cast<Length>(vector[c] & kHalfMask<Form>) - kHalfBias);
    }
}

// Keeps a row's final results as the next row's neighbour.
template <typename Form> auto intoNeighbourRow(typename Form::Packed *near) {
    return [near](int32_t c, typename Form::Packed v, typename Form::Length /*length*/) {
        near[c + 1] = v;
    };
}

template <typename Form> void fillFar(typename Form::Packed *near, int32_t width, SeedVector far) {
    const typename Form::Packed biasedFar = pack<Form>(far.offsetX, far.offsetY) ^ kBias<Form>;
    for (int32_t c = 0; c < width + 2; ++c) {
        near[c] = biasedFar;
    }
}

// A row of seeds stays as it is: no candidate is shorter than a seed's own length 0. So both
// of its sweeps can be skipped; the next row sees seeds.
template <typename Form> void keepSeedRow(typename Form::Packed *near, int32_t width) {
    for (int32_t c = 1; c <= width; ++c) {
        near[c] = kBias<Form>;
    }
}

// Both passes, in the given packing, with the narrow form's offers eight at a time if Eight.
// FixedWidth, where not 0, is the field's width known ahead, so that the viewer's rows run with
// constant bounds.
template <typename Form, bool Eight, int32_t FixedWidth = 0>
void propagateRows(FieldView field, std::byte *bytes) {
    const int32_t width = FixedWidth != 0 ? FixedWidth : field.width;
    const SeedVector far = farVectorFor(field.width, field.height);
    const Rows<Form> rows = carveRows<Form>(bytes, width);
    const auto rowCells = [&field](int32_t row) {
        return field.cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(field.width);
    };

    fillFar<Form>(rows.near, width, far);
    for (int32_t row = 0; row < field.height; ++row) {
        if (rowOffers<Form, Eight, -1, -1>(rowCells(row), rows.near, rows.first, width)) {
            keepSeedRow<Form>(rows.near, width);
            continue;
        }
        serialSweep<Form, +1, false>(rows.first, width, far, intoSecondSweep<Form>(rows.second));
        gainsForSecondSweep<Form, +1>(rows.second, width);
        serialSweep<Form, -1, true>(rows.second, width, far, intoNeighbourRow<Form>(rows.near));
        storeRow<Form>(rows.near, rowCells(row), width);
    }

    fillFar<Form>(rows.near, width, far);
    for (int32_t row = field.height - 1; row >= 0; --row) {
        if (rowOffers<Form, Eight, +1, +1>(rowCells(row), rows.near, rows.first, width)) {
            keepSeedRow<Form>(rows.near, width);
            continue;
        }
        serialSweep<Form, -1, false>(rows.first, width, far, intoSecondSweep<Form>(rows.second));
        gainsForSecondSweep<Form, -1>(rows.second, width);
        serialSweep<Form, +1, true>(rows.second, width, far, intoNeighbourRow<Form>(rows.near));
        storeRow<Form>(rows.near, rowCells(row), width);
    }
}

#if defined(FIELD_AVX2)
// The eight-at-a-time form compiled for AVX2 as one function: the row offers are then inlined
// into the row loop rather than called for every row, which makes each row cheaper.
template <int32_t FixedWidth>
FIELD_AVX2_FUNCTION __attribute__((flatten)) void propagateRowsEight(FieldView field,
                                                                     std::byte *rows) {
    propagateRows<Narrow, true, FixedWidth>(field, rows);
}
#endif

// Both passes in the form the field's size and the processor take. Rows as long as the viewer's
// run with their length known ahead.
template <int32_t FixedWidth> void propagateNarrow(FieldView field, std::byte *rows) {
#if defined(FIELD_AVX2)
    static const bool eight = static_cast<bool>(__builtin_cpu_supports("avx2"));
    if (eight) {
        propagateRowsEight<FixedWidth>(field, rows);
        return;
    }
#endif
    propagateRows<Narrow, false, FixedWidth>(field, rows);
}

} // namespace

void propagateSeeds(FieldView field, std::byte *rows) {
    if (std::max(field.width, field.height) > kNarrowSideLimit) {
        propagateRows<Wide, false>(field, rows);
    } else if (field.width == kFieldSize) {
        propagateNarrow<kFieldSize>(field, rows);
    } else {
        propagateNarrow<0>(field, rows);
    }
}

void propagateSeeds(VectorField &field) {
    alignas(32) std::byte rows[propagationRowsSize(kFieldSize)];
    propagateSeeds(viewOf(field), rows);
}

} // namespace sdf
