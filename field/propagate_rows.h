// The rows of the propagation, organised for speed with the same result cell for cell, for a
// field of any size, one field at a time or two fields of one size with their rows interleaved:
// templates over the packing of vectors and over the lanes that form a row's offers a group of
// cells at a time. Everything here has internal linkage, since the file that builds the AVX2
// form includes it compiled for AVX2: no function built for AVX2 may be shared with the rest.
//
// In every sweep a visit consults one neighbour that the same sweep has just written (left or
// right) and, in sweeps 1a and 2a, three cells of the finished neighbouring row. Only the first
// depends on the sweep's running value, so each sweep of a row is done in two steps:
//  - offers: for every cell, the cell's own vector w and the best of the neighbouring row's
//    three candidates U are folded ahead, for the whole row, into the vector P that the visit
//    ends with unless the running neighbour wins, and the threshold T that it must beat;
//  - the serial sweep: the running candidate replaces P exactly when its squared length is
//    below T.
// Strict comparison in the procedure's order makes the visit's result the first shortest of
// (w, running candidate, U). With P the first shortest of (w, U), the running candidate wins
// when it is shorter than w and no longer than U, that is when its squared length is below
// T = min(|w|², |U|² + 1); otherwise the result is P. Sweeps 1b and 2b have no U: P is the
// result of the row's first sweep and T = |P|².
//
// The serial sweep carries the next cell's candidate C (the running result plus the step (k, 0)
// to it) with its squared length s and the gain g = 1 + 2·k·Cx that one more step adds to s;
// one more step adds 2 to g. A visit either keeps the candidate (s < T: s += g, C += k, g += 2)
// or starts again from P, whose next candidate, length and gain the offers hold ready. So a
// visit is one comparison and either three additions or two loads, and the sweep stores only
// the candidate it leaves for the next cell; the result of the visit is that candidate less the
// step. The offers of the row's second sweep, and the row itself, are derived from the
// candidates left, a group of cells at a time: in the vector forms by the sweeps themselves, as
// they leave each block (the second sweep's offers kept apart from the first's); without lanes,
// in a loop over the row after each sweep.
//
// Fields up to 10922 cells on a side, whose vectors stay within ±32767 (the far value plus the
// side), pack a vector into 32 bits, offsetX in the low half and offsetY in the high half, each
// biased by half its range so that a horizontal step never borrows from the other half. The
// candidate and its gain then share one 64-bit word, C·2³² + g, so that one addition makes both
// steps, and squared lengths take 32 bits: SSE2 forms the offers four cells at a time (eight
// with AVX2, where the processor has it). The narrow offers hold the next candidate unbiased in
// 32 bits, and the words only where a block is visited (below): they are formed from the
// candidates before its visits, and the candidates that the visits leave are taken back from
// the words after them, so the next step reads one 32-bit candidate a cell. Larger fields pack
// vectors into 64-bit words with 32-bit halves and 64-bit lengths, the gain apart, one cell at a
// time. A field may store its cells as SeedVector (FieldView), converted to and from the packed
// words a group at a time, or, up to 10922 on a side, packed already (PackedView: the unbiased
// 32-bit word in memory), loaded and stored as it is.
//
// Most visits end with their offer: where the visit before a cell ended with its own offer,
// the candidate is that offer's next one, known ahead. So a sweep takes the row in blocks of
// eight cells and passes over a block whole, its results the offers, when the running state is
// the offer of the cell before and no cell's threshold is beaten by the candidate from its
// predecessor's offer unless that candidate is the cell's own offer (the same vector, so the
// same result). A visit leaves its candidate in place of the cell's offer, so such a block is
// passed over without a store, and without a state: the state is taken from the offer of the
// cell before only where a block is visited after one passed over. Otherwise the sweep visits
// the block's cells one by one, by conditional moves rather than a branch, since in such a block
// whether the candidate is kept is often anyone's guess. Two fields of one size are swept a row
// of each in turn.
//
// A row whose cells are all seeds is left as it is: nothing is shorter than a seed.
#pragma once

#include "field_view.h"
#include "packed_field.h"
#include "vector_field.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// SSE2 is part of every x86-64; FIELD_SCALAR selects the form without it, so that the tests
// check that too.
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
#define FIELD_SSE2 1
#include <emmintrin.h>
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

// The longest side whose vectors, the far ones included, fit 16-bit halves: the fields stored
// packed, whose cells are the narrow form's words.
constexpr int32_t kNarrowSideLimit = kPackedSideLimit;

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

// A cell of a field's storage from a vector's offsets, which must fit it.
template <typename Cell> constexpr Cell cellFrom(int32_t x, int32_t y) {
    if constexpr (std::is_same_v<Cell, PackedVector>) {
        return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    } else {
        return {x, y};
    }
}

template <typename Form> constexpr typename Form::Length lengthOf(int32_t x, int32_t y) {
    using Length = typename Form::Length;
    return static_cast<Length>(x) * x + static_cast<Length>(y) * y;
}

// The narrow form's word of a candidate (cx, cy) and its gain: the biased vector times 2³² plus
// the signed gain, so that adding k·2³² + 2 steps both.
constexpr uint64_t narrowWord(int32_t cx, int32_t cy, int32_t gain) {
    return (static_cast<uint64_t>(pack<Narrow>(cx, cy) ^ kBias<Narrow>) << 32U) +
           static_cast<uint64_t>(static_cast<int64_t>(gain));
}

// What the visits of one serial sweep start from where the running candidate loses: the next
// candidate after P and its squared length, and the threshold T. The narrow form keeps the
// candidate unbiased, and in word the candidate with its gain for the blocks being visited; the
// wide form holds the biased candidate in word and its gain apart.
template <typename Form> struct SweepOffers {
    typename Form::Length *threshold;
    typename Form::Length *start;
    uint64_t *word;
    int64_t *gain;
    uint32_t *candidate; // the narrow form's candidate alone, unbiased
};

// The working rows of one propagation, carved from the caller's buffer. The finished
// neighbouring row is unbiased, with an outside cell holding the far vector at each end: column
// c is near[c + 1]. Where the width is known ahead the narrow offers' lengths and candidates have
// an outside cell at each end too, columns -1 and width, standing for the outside position of the
// sweeps that start there. The offers serve both sweeps of a row in turn, but for the narrow form,
// whose second sweep has offers of its own (back), formed as the first sweep leaves its blocks.
// Where a sweep leaves its candidates in the offers' candidates (the wide form's words), each in
// place of the offer it has read, the next step reads them: where a block keeps its offers, they
// are what the sweep leaves already.
template <typename Form> struct Rows {
    typename Form::Packed *near;
    SweepOffers<Form> offers;
    SweepOffers<Form> back; // the narrow form's offers of a row's second sweep, words shared
};

// The next n elements of the buffer as an array of T, 8-byte aligned.
template <typename T> T *carve(std::byte *&bytes, int32_t n) {
    T *array = new (bytes) T[static_cast<std::size_t>(n)];
    bytes += (static_cast<std::size_t>(n) * sizeof(T) + 7) / 8 * 8;
    return array;
}

// Makes P = (px, py) with threshold t the offer of cell c to a sweep whose running neighbour
// lies at step (K, 0).
template <typename Form, int32_t K>
void offerOne(const SweepOffers<Form> &offers, int32_t c, int32_t px, int32_t py,
              typename Form::Length t) {
    using Length = typename Form::Length;
    const int32_t cx = px + K;
    offers.threshold[c] = t;
    offers.start[c] = lengthOf<Form>(cx, py);
    if constexpr (std::is_same_v<Form, Narrow>) {
        offers.candidate[c] = pack<Narrow>(cx, py);
    } else {
        offers.word[c] = pack<Wide>(cx, py) ^ kBias<Wide>;
        offers.gain[c] = 1 + 2 * K * static_cast<Length>(cx);
    }
}

// The narrow form's candidate (unbiased) moved by one more step (K, 0).
template <int32_t K> constexpr uint32_t stepped(uint32_t candidate) {
    return pack<Narrow>(unpackX<Narrow>(candidate) + K, unpackY<Narrow>(candidate));
}

// The narrow form's word of a candidate (unbiased) for a sweep at step (K, 0): its gain
// 1 + 2·K·x follows from the candidate.
template <int32_t K> constexpr uint64_t wordOfCandidate(uint32_t candidate) {
    const int32_t cx = unpackX<Narrow>(candidate);
    return narrowWord(cx, unpackY<Narrow>(candidate), 1 + 2 * K * cx);
}

// The narrow form's candidate (unbiased) of a word, the gain's borrow rounded off.
constexpr uint32_t candidateOfWord(uint64_t word) {
    return static_cast<uint32_t>((word + (uint64_t{1} << 31U)) >> 32U) ^ kBias<Narrow>;
}

// The vector, unbiased, that a sweep whose running neighbour lies at step (K, 0) left at cell c:
// the candidate it left for the next cell less that step.
template <typename Form, int32_t K>
typename Form::Packed resultOf(const SweepOffers<Form> &left, int32_t c) {
    using Packed = typename Form::Packed;
    if constexpr (std::is_same_v<Form, Narrow>) {
        return stepped<-K>(left.candidate[c]);
    } else {
        return (left.word[c] - static_cast<Packed>(K)) ^ kBias<Wide>;
    }
}

// The packed word of a cell of the finished neighbouring row, held in the working rows (a
// packed word already) or read from a packed field.
template <typename Form> constexpr typename Form::Packed wordOf(typename Form::Packed word) {
    return word;
}
template <typename Form> constexpr typename Form::Packed wordOf(PackedVector cell) {
    return pack<Form>(cell.offsetX, cell.offsetY);
}

// The offer of sweep 1a or 2a to cell c from the three cells of the finished neighbouring row
// above or below it: columns c - 1, c and c + 1 as packed words. Dy is -1 (sweep 1a, the row
// above) or +1 (sweep 2a, the row below); the candidates of the neighbouring row come straight
// across, then diagonally towards column -1, then towards column +1, in that order. The sweep's
// running neighbour lies at step (K, 0). Returns whether the cell is a seed.
template <typename Form, int32_t Dy, int32_t K, typename Cell>
inline bool firstOfferOne(Cell cell, typename Form::Packed towardsLeft,
                          typename Form::Packed across, typename Form::Packed towardsRight,
                          const SweepOffers<Form> &offers, int32_t c) {
    using Length = typename Form::Length;
    // Each choice is a selection rather than a branch: on noise the shorter candidate is
    // anyone's guess, and mispredictions would cost more than the arithmetic.
    int32_t ux = unpackX<Form>(across);
    int32_t uy = unpackY<Form>(across) + Dy;
    Length ul = lengthOf<Form>(ux, uy);
    const int32_t lx = unpackX<Form>(towardsLeft) - 1;
    const int32_t ly = unpackY<Form>(towardsLeft) + Dy;
    const Length ll = lengthOf<Form>(lx, ly);
    const bool shorterLeft = ll < ul;
    ux = shorterLeft ? lx : ux;
    uy = shorterLeft ? ly : uy;
    ul = shorterLeft ? ll : ul;
    const int32_t rx = unpackX<Form>(towardsRight) + 1;
    const int32_t ry = unpackY<Form>(towardsRight) + Dy;
    const Length rl = lengthOf<Form>(rx, ry);
    const bool shorterRight = rl < ul;
    ux = shorterRight ? rx : ux;
    uy = shorterRight ? ry : uy;
    ul = shorterRight ? rl : ul;

    const Length wl = lengthOf<Form>(cell.offsetX, cell.offsetY);
    const bool fromRow = ul < wl;
    offerOne<Form, K>(offers, c, fromRow ? ux : cell.offsetX, fromRow ? uy : cell.offsetY,
                      fromRow ? ul + 1 : wl);
    return wl == 0;
}

// The offers of sweep 1a or 2a for cells [begin, end) one cell at a time: for the wide form, the
// tail of a row that the vector forms leave, and targets without SSE2. near is column 0 of the
// finished neighbouring row, whose columns begin - 1 to end are read. Returns whether every cell
// is a seed.
template <typename Form, int32_t Dy, int32_t K, typename Cell, typename Near>
bool firstOffersOneByOne(const Cell *cells, const Near *near, const SweepOffers<Form> &offers,
                         int32_t begin, int32_t end) {
    bool allSeeds = true;
    for (int32_t c = begin; c < end; ++c) {
        const bool seed =
            firstOfferOne<Form, Dy, K>(cells[c], wordOf<Form>(near[c - 1]), wordOf<Form>(near[c]),
                                       wordOf<Form>(near[c + 1]), offers, c);
        allSeeds = allSeeds && seed;
    }
    return allSeeds;
}

// The offers of a row's second sweep, whose running neighbour lies at step (-K, 0), from what
// its first sweep left in [begin, end): P is the first sweep's result and T its squared length.
template <typename Form, int32_t K>
void secondOffersOneByOne(const SweepOffers<Form> &offers, int32_t begin, int32_t end) {
    for (int32_t c = begin; c < end; ++c) {
        const typename Form::Packed p = resultOf<Form, K>(offers, c);
        const int32_t px = unpackX<Form>(p);
        const int32_t py = unpackY<Form>(p);
        offerOne<Form, -K>(offers, c, px, py, lengthOf<Form>(px, py));
    }
}

// Whether a field's own rows serve as the finished neighbouring row: a packed field's cells are
// the narrow form's words. A field of SeedVector cells keeps a copy in the working rows.
template <typename Cell> constexpr bool kRowsInField = std::is_same_v<Cell, PackedVector>;

// The results of a row's second sweep, at step (K, 0), in [begin, end): stored in the field and,
// for a field of SeedVector cells, kept as the next row's neighbour.
template <typename Form, int32_t K, typename Cell>
void finishOneByOne(const SweepOffers<Form> &left, typename Form::Packed *near, Cell *cells,
                    int32_t begin, int32_t end) {
    for (int32_t c = begin; c < end; ++c) {
        const typename Form::Packed r = resultOf<Form, K>(left, c);
        if constexpr (!kRowsInField<Cell>) {
            near[c + 1] = r;
        }
        cells[c] = cellFrom<Cell>(unpackX<Form>(r), unpackY<Form>(r));
    }
}

// No vector form: every row one cell at a time.
struct NoLanes {
    static constexpr int32_t kCells = 0;
};

#if defined(FIELD_SSE2)

// The lanes read a packed cell as one 32-bit word, offsetX in its low half.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The narrow form's cells four at a time, in SSE2.
struct Sse2Lanes {
    using V = __m128i;
    static constexpr int32_t kCells = 4;

    static V load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
    static void store(void *p, V v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
    static V set1(uint32_t value) { return _mm_set1_epi32(static_cast<int32_t>(value)); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    static V bitOr(V a, V b) { return _mm_or_si128(a, b); }
    static V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
    // Each 32-bit lane x² + y² of its two 16-bit halves.
    static V squares(V v) { return _mm_madd_epi16(v, v); }
    static V greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V select(V mask, V ifSet, V ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }
    // Twice the signed low half of each lane.
    static V twiceLow(V v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 15); }
    static V signOf(V v) { return _mm_srai_epi32(v, 31); }
    static bool allZero(V v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
    }
    // The lanes moved one towards the last, word in the first; and towards the first, word in
    // the last.
    static V withFirstLane(V v, uint32_t word) {
        return _mm_or_si128(_mm_slli_si128(v, 4), _mm_cvtsi32_si128(static_cast<int32_t>(word)));
    }
    static V withLastLane(V v, uint32_t word) {
        return _mm_or_si128(_mm_srli_si128(v, 4),
                            _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int32_t>(word)), 12));
    }
    // Four cells as packed 16-bit halves.
    static V loadCells(const SeedVector *cells) {
        return _mm_packs_epi32(load(&cells[0]), load(&cells[2]));
    }
    static void storeCells(SeedVector *cells, V v) {
        store(&cells[0], _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
        store(&cells[2], _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
    }
    // Packed cells are the lanes' words already.
    static V loadCells(const PackedVector *cells) { return load(cells); }
    static void storeCells(PackedVector *cells, V v) { store(cells, v); }
    // The rounded high halves of four narrow words.
    static V loadHighHalves(const uint64_t *words) {
        const __m128i half = _mm_set1_epi64x(int64_t{1} << 31);
        const __m128 a = _mm_castsi128_ps(_mm_add_epi64(load(&words[0]), half));
        const __m128 b = _mm_castsi128_ps(_mm_add_epi64(load(&words[2]), half));
        return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // Whether any of four cells takes a candidate other than its offer from the offer of the
    // cell before: the candidate beats the threshold and is not the cell's own.
    static bool anyChange(const int32_t *startBefore, const int32_t *threshold,
                          const uint32_t *candidateBefore, const uint32_t *candidate, V step) {
        const V wins = greater(load(threshold), load(startBefore));
        const V same = _mm_cmpeq_epi32(add16(load(candidateBefore), step), load(candidate));
        return _mm_movemask_epi8(_mm_andnot_si128(same, wins)) != 0;
    }
    // The lanes in the order storeWords takes them: as they are.
    static V inWordOrder(V v) { return v; }
    // Four words, each high * 2³² + low as 32-bit halves, from lanes in word order.
    static void storeWords(uint64_t *words, V low, V high) {
        store(&words[0], _mm_unpacklo_epi32(low, high));
        store(&words[2], _mm_unpackhi_epi32(low, high));
    }
};

#endif

// offerOne for a group of cells from c on: P (unbiased) and its threshold.
template <typename L, int32_t K>
void offerGroup(const SweepOffers<Narrow> &offers, int32_t c, typename L::V p,
                typename L::V threshold) {
    using V = typename L::V;
    const V candidate = L::add16(p, L::set1(pack<Narrow>(K, 0)));
    L::store(&offers.threshold[c], threshold);
    L::store(&offers.start[c], L::squares(candidate));
    L::store(&offers.candidate[c], candidate);
}

// wordOfCandidate for the group of cells from c on, from their candidates into their words.
template <typename L, int32_t K> void wordsGroup(const SweepOffers<Narrow> &offers, int32_t c) {
    using V = typename L::V;
    // The words' halves are formed lane by lane from the candidates in word order.
    const V ordered = L::inWordOrder(L::load(&offers.candidate[c]));
    const V twiceX = L::twiceLow(ordered);
    const V one = L::set1(1);
    const V gain = K > 0 ? L::add32(one, twiceX) : L::sub32(one, twiceX);
    // A negative gain borrows from the candidate's half of the word.
    const V high = L::add32(L::bitXor(ordered, L::set1(kBias<Narrow>)), L::signOf(gain));
    L::storeWords(&offers.word[c], gain, high);
}

// candidateOfWord for the group of cells from c on, from their words into their candidates.
template <typename L> void candidatesGroup(const SweepOffers<Narrow> &offers, int32_t c) {
    L::store(&offers.candidate[c],
             L::bitXor(L::loadHighHalves(&offers.word[c]), L::set1(kBias<Narrow>)));
}

// firstOfferOne for the group of cells from c on, given the packed words of the neighbouring
// row's cells towards column -1, straight across and towards column +1 of each. Returns the
// cells' own squared lengths, all zero where every cell is a seed.
template <typename L, int32_t Dy, int32_t K, typename Cell>
typename L::V firstOfferGroup(const Cell *cells, typename L::V nearLeft, typename L::V nearAcross,
                              typename L::V nearRight, const SweepOffers<Narrow> &offers,
                              int32_t c) {
    using V = typename L::V;
    V u = L::add16(nearAcross, L::set1(pack<Narrow>(0, Dy)));
    V ul = L::squares(u);
    const V l = L::add16(nearLeft, L::set1(pack<Narrow>(-1, Dy)));
    const V ll = L::squares(l);
    V shorter = L::greater(ul, ll);
    u = L::select(shorter, l, u);
    ul = L::select(shorter, ll, ul);
    const V r = L::add16(nearRight, L::set1(pack<Narrow>(+1, Dy)));
    const V rl = L::squares(r);
    shorter = L::greater(ul, rl);
    u = L::select(shorter, r, u);
    ul = L::select(shorter, rl, ul);

    const V w = L::loadCells(&cells[c]);
    const V wl = L::squares(w);
    const V across = L::greater(wl, ul);
    offerGroup<L, K>(offers, c, L::select(across, u, w),
                     L::select(across, L::add32(ul, L::set1(1)), wl));
    return wl;
}

// firstOffersOneByOne for the narrow form over [begin, end), a whole number of groups.
template <typename L, int32_t Dy, int32_t K, typename Cell, typename Near>
bool firstOffersGrouped(const Cell *cells, const Near *near, const SweepOffers<Narrow> &offers,
                        int32_t begin, int32_t end) {
    using V = typename L::V;
    V anyLength = L::set1(0);
    for (int32_t c = begin; c < end; c += L::kCells) {
        anyLength = L::bitOr(
            anyLength, firstOfferGroup<L, Dy, K>(cells, L::load(&near[c - 1]), L::load(&near[c]),
                                                 L::load(&near[c + 1]), offers, c));
    }
    return L::allZero(anyLength);
}

// The first offers of a packed row's first and last groups, whose outside neighbours take the
// far vector: the neighbouring row's words moved one lane along, the outside word in the lane
// left free. Returns whether both groups are all seeds.
template <typename L, int32_t Dy, int32_t K, typename Near>
bool firstOffersAtEnds(const PackedVector *cells, const Near *near,
                       const SweepOffers<Narrow> &offers, int32_t width, uint32_t outside) {
    using V = typename L::V;
    const int32_t last = width - L::kCells;
    const V first = L::load(&near[0]);
    const V end = L::load(&near[last]);
    const V firstLengths = firstOfferGroup<L, Dy, K>(cells, L::withFirstLane(first, outside), first,
                                                     L::load(&near[1]), offers, 0);
    const V lastLengths = firstOfferGroup<L, Dy, K>(cells, L::load(&near[last - 1]), end,
                                                    L::withLastLane(end, outside), offers, last);
    return L::allZero(L::bitOr(firstLengths, lastLengths));
}

// resultOf for the narrow form's group of cells from c on.
template <typename L, int32_t K>
typename L::V resultsGroup(const SweepOffers<Narrow> &left, int32_t c) {
    return L::add16(L::load(&left.candidate[c]), L::set1(pack<Narrow>(-K, 0)));
}

// secondOffersOneByOne for the narrow form over [0, end).
template <typename L, int32_t K>
void secondOffersGrouped(const SweepOffers<Narrow> &offers, int32_t end) {
    for (int32_t c = 0; c < end; c += L::kCells) {
        const typename L::V p = resultsGroup<L, K>(offers, c);
        offerGroup<L, -K>(offers, c, p, L::squares(p));
    }
}

// finishOneByOne for the narrow form over [0, end).
template <typename L, int32_t K, typename Cell>
void finishGrouped(const SweepOffers<Narrow> &left, uint32_t *near, Cell *cells, int32_t end) {
    for (int32_t c = 0; c < end; c += L::kCells) {
        const typename L::V r = resultsGroup<L, K>(left, c);
        if constexpr (!kRowsInField<Cell>) {
            L::store(&near[c + 1], r);
        }
        L::storeCells(&cells[c], r);
    }
}

// The cells of a row that the lanes take in groups: none in the wide form.
template <typename Form, typename L> int32_t groupedCells(int32_t width) {
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        return width / L::kCells * L::kCells;
    } else {
        return 0;
    }
}

// The offers of sweep 1a or 2a for a row. near is column 0 of the finished neighbouring row: in
// the working rows, which hold the far vector at columns -1 and width, or a row of a packed
// field (or the far row), of which only columns 0 to width - 1 are read; the first and the last
// cell then take the far vector as their outside neighbour, and the groups the columns between.
template <typename Form, typename L, int32_t Dy, int32_t K, typename Cell, typename Near>
bool firstOffers(const Cell *cells, const Near *near, const SweepOffers<Form> &offers,
                 int32_t width, SeedVector far) {
    if constexpr (kRowsInField<Cell>) {
        const typename Form::Packed outside = pack<Form>(far.offsetX, far.offsetY);
        if constexpr (L::kCells > 0) {
            // Groups at both ends and between them, the last of those between ending where the
            // last group starts (over columns already offered, the same offers again).
            if (width >= 2 * L::kCells) {
                const int32_t lastGroup = width - L::kCells;
                const int32_t between = L::kCells + (lastGroup - L::kCells) / L::kCells * L::kCells;
                bool allSeeds = firstOffersAtEnds<L, Dy, K>(cells, near, offers, width, outside);
                allSeeds = firstOffersGrouped<L, Dy, K>(cells, near, offers, L::kCells, between) &&
                           allSeeds;
                if (between < lastGroup) {
                    allSeeds = firstOffersGrouped<L, Dy, K>(cells, near, offers,
                                                            lastGroup - L::kCells, lastGroup) &&
                               allSeeds;
                }
                return allSeeds;
            }
        }
        const int32_t last = width - 1;
        bool allSeeds =
            firstOfferOne<Form, Dy, K>(cells[0], outside, wordOf<Form>(near[0]),
                                       last > 0 ? wordOf<Form>(near[1]) : outside, offers, 0);
        if (last == 0) {
            return allSeeds;
        }
        // Groups over columns 1 to width - 2, whose neighbours all lie in the row; the columns
        // that whole groups from 1 leave are taken by one more group that ends at width - 2,
        // over columns already offered (the same offers again), where the row is wide enough.
        int32_t afterGroups = 1;
        if constexpr (L::kCells > 0) {
            afterGroups += (width - 2) / L::kCells * L::kCells;
            allSeeds =
                firstOffersGrouped<L, Dy, K>(cells, near, offers, 1, afterGroups) && allSeeds;
            if (afterGroups < last && afterGroups > 1) {
                allSeeds =
                    firstOffersGrouped<L, Dy, K>(cells, near, offers, last - L::kCells, last) &&
                    allSeeds;
                afterGroups = last;
            }
        }
        allSeeds =
            firstOffersOneByOne<Form, Dy, K>(cells, near, offers, afterGroups, last) && allSeeds;
        const bool lastSeed =
            firstOfferOne<Form, Dy, K>(cells[last], wordOf<Form>(near[last - 1]),
                                       wordOf<Form>(near[last]), outside, offers, last);
        return allSeeds && lastSeed;
    } else {
        const int32_t grouped = groupedCells<Form, L>(width);
        bool allSeeds = true;
        if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
            allSeeds = firstOffersGrouped<L, Dy, K>(cells, near, offers, 0, grouped);
        }
        const bool restSeeds =
            firstOffersOneByOne<Form, Dy, K>(cells, near, offers, grouped, width);
        return allSeeds && restSeeds;
    }
}

template <typename Form, typename L, int32_t K>
void secondOffers(const SweepOffers<Form> &offers, int32_t width) {
    const int32_t grouped = groupedCells<Form, L>(width);
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        secondOffersGrouped<L, K>(offers, grouped);
    }
    secondOffersOneByOne<Form, K>(offers, grouped, width);
}

template <typename Form, typename L, int32_t K, typename Cell>
void finishRow(const SweepOffers<Form> &left, typename Form::Packed *near, Cell *cells,
               int32_t width) {
    const int32_t grouped = groupedCells<Form, L>(width);
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        finishGrouped<L, K>(left, near, cells, grouped);
    }
    finishOneByOne<Form, K>(left, near, cells, grouped, width);
}

// The running state of a serial sweep whose running neighbour lies at step (K, 0): the next
// cell's candidate and its squared length, in the wide form its gain apart.
template <typename Form> struct Running {
    typename Form::Length length;
    uint64_t word;
    int64_t gain;
};

// The state at the start of a sweep: the outside position holds the far vector, and the visit
// before the first is taken to have ended with the outside's offer, whose next candidate the
// offers' outside cell holds.
template <typename Form, int32_t K> Running<Form> startOfSweep(SeedVector far) {
    const int32_t cx = far.offsetX + K;
    const int64_t gain = 1 + 2 * (int64_t{K} * cx);
    if constexpr (std::is_same_v<Form, Narrow>) {
        const uint64_t word = narrowWord(cx, far.offsetY, static_cast<int32_t>(gain));
        return {lengthOf<Form>(cx, far.offsetY), word, 0};
    }
    const uint64_t word = pack<Wide>(cx, far.offsetY) ^ kBias<Wide>;
    return {lengthOf<Form>(cx, far.offsetY), word, gain};
}

// The narrow form's visit as selections rather than a branch, for blocks whose visits change
// cells, where on noise whether the candidate is kept is anyone's guess. GCC turns plain
// selections back into a branch, so on x86-64 they are written as conditional moves (but in the
// scalar build, so that the tests check the plain selections as well).
template <int32_t K>
inline void visitSelecting(Running<Narrow> &state, const SweepOffers<Narrow> &offers, int32_t c) {
    constexpr uint64_t kCarry = (static_cast<uint64_t>(int64_t{K}) << 32U) + 2;
    int32_t length = state.length + static_cast<int32_t>(static_cast<uint32_t>(state.word));
    uint64_t word = state.word + kCarry;
#if defined(__x86_64__) && !defined(FIELD_SCALAR)
    // Where the running length is not below the threshold, the offer's length and word.
    asm("cmpl %[threshold], %[running]\n\t"
        "cmovgel %[start], %[length]\n\t"
        "cmovgeq %[offer], %[word]"
        : [length] "+r"(length), [word] "+r"(word)
        : [running] "r"(state.length), [threshold] "rm"(offers.threshold[c]),
          [start] "rm"(offers.start[c]), [offer] "rm"(offers.word[c])
        : "cc");
#else
    const bool carried = state.length < offers.threshold[c];
    length = carried ? length : offers.start[c];
    word = carried ? word : offers.word[c];
#endif
    state.length = length;
    state.word = word;
}

// One visit of cell c: the running candidate is kept when shorter than the threshold, otherwise
// the offer takes over.
template <typename Form, int32_t K>
inline void visit(Running<Form> &state, const SweepOffers<Form> &offers, int32_t c) {
    using Length = typename Form::Length;
    if constexpr (std::is_same_v<Form, Narrow>) {
        constexpr uint64_t kCarry = (static_cast<uint64_t>(int64_t{K}) << 32U) + 2;
        if (state.length < offers.threshold[c]) {
            state.length += static_cast<Length>(static_cast<uint32_t>(state.word));
            state.word += kCarry;
        } else {
            state.length = offers.start[c];
            state.word = offers.word[c];
        }
    } else {
        if (state.length < offers.threshold[c]) {
            state.length += state.gain;
            state.word += static_cast<uint64_t>(int64_t{K});
            state.gain += 2;
        } else {
            state.length = offers.start[c];
            state.word = offers.word[c];
            state.gain = offers.gain[c];
        }
    }
}

// The cells of a block: a sweep asks for the row ahead once per block, and passes over a block
// whole where no visit in it can change a cell. Eight SeedVector cells are one cache line.
constexpr int32_t kBlockCells = 64 / sizeof(SeedVector);

// Whether the candidate that the offer of cell c + K makes for cell c is the cell's own offer
// P (the same vector, so the same result).
template <typename Form, int32_t K> bool sameOffer(const SweepOffers<Form> &offers, int32_t c) {
    if constexpr (std::is_same_v<Form, Narrow>) {
        return stepped<K>(offers.candidate[c + K]) == offers.candidate[c];
    } else {
        return offers.word[c + K] + static_cast<uint64_t>(int64_t{K}) == offers.word[c];
    }
}

// Whether every visit of the block of cells [lo, lo + kBlockCells) ends with its offer P when the
// visit before each ended with its own: the candidate that P of the previous cell c + K makes
// either does not beat the cell's threshold or is the cell's P itself. One cell at a time here;
// in groups of lanes for the narrow form below. The cell before the block holds its offer still,
// or a candidate left that is that offer where the block may be passed over at all; before the
// sweep's first block it is the offers' outside cell.
template <typename Form, int32_t K>
bool blockKeepsOffersOneByOne(const SweepOffers<Form> &offers, int32_t lo) {
    bool keeps = true;
    for (int32_t c = lo; c < lo + kBlockCells; ++c) {
        const bool wins = offers.start[c + K] < offers.threshold[c];
        keeps = keeps && (!wins || sameOffer<Form, K>(offers, c));
    }
    return keeps;
}

template <typename Form, typename L, int32_t K>
bool blockKeepsOffers(const SweepOffers<Form> &offers, int32_t lo) {
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        const typename L::V step = L::set1(pack<Narrow>(K, 0));
        bool changes = false;
        // Counted in groups, so that the compiler sees the loop's constant length.
        for (int32_t g = 0; g < kBlockCells / L::kCells; ++g) {
            const int32_t c = lo + g * L::kCells;
            changes = changes || L::anyChange(&offers.start[c + K], &offers.threshold[c],
                                              &offers.candidate[c + K], &offers.candidate[c], step);
        }
        return !changes;
    } else {
        return blockKeepsOffersOneByOne<Form, K>(offers, lo);
    }
}

// The running state after a visit of cell c that ended with its offer: the offer's next
// candidate, its squared length and gain.
template <typename Form, int32_t K>
Running<Form> stateOfOffer(const SweepOffers<Form> &offers, int32_t c) {
    if constexpr (std::is_same_v<Form, Narrow>) {
        return {offers.start[c], wordOfCandidate<K>(offers.candidate[c]), 0};
    } else {
        return {offers.start[c], offers.word[c], offers.gain[c]};
    }
}

// The narrow form's words of the block of cells from lo on, from their candidates, for its
// visits; afterwards the candidates that the visits left, from the words. The wide form's
// offers and visits share their words.
template <typename Form, typename L, int32_t K>
void blockWords(const SweepOffers<Form> &offers, int32_t lo) {
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        for (int32_t g = 0; g < kBlockCells / L::kCells; ++g) {
            wordsGroup<L, K>(offers, lo + g * L::kCells);
        }
    } else if constexpr (std::is_same_v<Form, Narrow>) {
        for (int32_t c = lo; c < lo + kBlockCells; ++c) {
            offers.word[c] = wordOfCandidate<K>(offers.candidate[c]);
        }
    }
}

// Where the sweep hands its results on (Hand not nullptr: the narrow form in lanes), the
// candidates left go to hand a group at a time instead.
template <typename Form, typename L, typename Hand>
void blockCandidates(const SweepOffers<Form> &offers, int32_t lo, Hand hand) {
    if constexpr (!std::is_same_v<Hand, std::nullptr_t>) {
        for (int32_t g = 0; g < kBlockCells / L::kCells; ++g) {
            const int32_t c = lo + g * L::kCells;
            hand(c, L::bitXor(L::loadHighHalves(&offers.word[c]), L::set1(kBias<Narrow>)));
        }
    } else if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        for (int32_t g = 0; g < kBlockCells / L::kCells; ++g) {
            candidatesGroup<L>(offers, lo + g * L::kCells);
        }
    } else if constexpr (std::is_same_v<Form, Narrow>) {
        for (int32_t c = lo; c < lo + kBlockCells; ++c) {
            offers.candidate[c] = candidateOfWord(offers.word[c]);
        }
    }
}

// The visits of the block from lo on, which starts at the sweep's n-th visit; returns whether the
// last ended with its offer. The narrow form visits by selection: in a block where cells change,
// whether the candidate is kept is often anyone's guess. Each visit leaves its candidate in
// place of the cell's word.
template <typename Form, typename L, int32_t K>
inline bool visitBlock(Running<Form> &state, const SweepOffers<Form> &offers, int32_t n, int32_t lo,
                       int32_t width) {
    blockWords<Form, L, K>(offers, lo);
    uint64_t lastOffer = 0;
    // Unrolled: the loop's own count and test cost about as much as a visit by selection.
#pragma GCC unroll 8
    for (int32_t i = n; i < n + kBlockCells; ++i) {
        const int32_t c = K < 0 ? i : width - 1 - i;
        if (i == n + kBlockCells - 1) {
            lastOffer = offers.word[c];
        }
        if constexpr (std::is_same_v<Form, Narrow>) {
            visitSelecting<K>(state, offers, c);
        } else {
            visit<Form, K>(state, offers, c);
        }
        offers.word[c] = state.word;
    }
    return state.word == lastOffer;
}

// The visits after the last whole block, each cell's word formed and its candidate left at once
// in the narrow form.
template <typename Form, int32_t K, typename Hand>
void sweepTail(Running<Form> &state, const SweepOffers<Form> &offers, int32_t n, int32_t width,
               Hand hand) {
    for (; n < width; ++n) {
        const int32_t c = K < 0 ? n : width - 1 - n;
        if constexpr (std::is_same_v<Form, Narrow>) {
            offers.word[c] = wordOfCandidate<K>(offers.candidate[c]);
            visit<Form, K>(state, offers, c);
            if constexpr (std::is_same_v<Hand, std::nullptr_t>) {
                offers.candidate[c] = candidateOfWord(state.word);
            } else {
                hand(c, candidateOfWord(state.word));
            }
        } else {
            visit<Form, K>(state, offers, c);
            offers.word[c] = state.word;
        }
    }
}

// The serial sweep whose running neighbour lies at step (K, 0): columns ascending for K = -1,
// descending for K = +1, starting from the outside position. Each visit leaves its next
// candidate in place of the cell's offer. A block is passed over whole, with no state, store or
// test beyond its own, where the visit before it ended with its offer and nothing in it can
// change: the state is taken from the offers only where a block is visited after one passed
// over. The narrow form's visited block forms its words from the candidates first, and its
// candidates are taken back from the words it left after the next visited block (or at the
// end), when the visits' stores have long reached the cache rather than stand in the way of
// the loads. Where ahead is not nullptr (the type), the sweep also asks for the row of cells
// that the pass takes next, once per block (a cache line of SeedVector cells, half a line of
// packed ones, whose lines are asked for twice: cheaper than testing which block starts a
// line): its first loads would otherwise wait on memory in fields larger than the caches, and
// the requests spread over the sweep keep as many lines in flight as the memory system takes.
// PassesFirst: the first block may be passed over as well, from the offers' outside cell, where
// the width is known ahead (the viewer's and 256² pairs). Where hand is not nullptr (the narrow
// form in lanes), the candidates that the sweep leaves go to hand(column, candidates) as each
// block is passed over or taken back, a group of lanes at a time (one candidate at the tail),
// instead of into the offers.
template <typename Form, typename L, int32_t K, bool PassesFirst, typename Ahead,
          typename Hand = std::nullptr_t>
void serialSweep(const SweepOffers<Form> &offers, int32_t width, SeedVector far, Ahead ahead,
                 Hand hand = nullptr) {
    Running<Form> state = startOfSweep<Form, K>(far);
    // Captured by reference: without a row to ask for, nothing is used.
    const auto askAhead = [&](int32_t n) {
        if constexpr (!std::is_same_v<Ahead, std::nullptr_t>) {
            __builtin_prefetch(&ahead[K < 0 ? n : width - 1 - n]);
        }
    };
    // The column before the sweep's n-th visit.
    const auto before = [width](int32_t n) { return (K < 0 ? n : width - 1 - n) + K; };
    // Whether the visit before the next block ended with its offer.
    bool onOffer = PassesFirst;
    // The lowest column of the visited block whose candidates are not taken yet, or -1.
    int32_t untaken = -1;
    int32_t n = 0;
    for (; n + kBlockCells <= width; n += kBlockCells) {
        askAhead(n);
        const int32_t lo = K < 0 ? n : width - n - kBlockCells;
        if (onOffer) {
            if (blockKeepsOffers<Form, L, K>(offers, lo)) {
                if constexpr (!std::is_same_v<Hand, std::nullptr_t>) {
                    for (int32_t g = 0; g < kBlockCells / L::kCells; ++g) {
                        const int32_t c = lo + g * L::kCells;
                        hand(c, L::load(&offers.candidate[c]));
                    }
                }
                continue;
            }
            state = stateOfOffer<Form, K>(offers, before(n));
        }
        onOffer = visitBlock<Form, L, K>(state, offers, n, lo, width);
        if (untaken >= 0) {
            blockCandidates<Form, L>(offers, untaken, hand);
        }
        untaken = lo;
    }
    if (onOffer && n > 0 && n < width) {
        state = stateOfOffer<Form, K>(offers, before(n));
    }
    sweepTail<Form, K>(state, offers, n, width, hand);
    if (untaken >= 0) {
        blockCandidates<Form, L>(offers, untaken, hand);
    }
}

// The offers' arrays, where WithOutside with an outside cell at each end: column -1 is
// element 0.
template <typename T, bool WithOutside> T *carveOffers(std::byte *&bytes, int32_t width) {
    if constexpr (WithOutside) {
        return carve<T>(bytes, width + 2) + 1;
    } else {
        return carve<T>(bytes, width);
    }
}

// The narrow offers' outside cell at column Outside, for the sweep that starts beside it, whose
// running neighbour lies at step (K, 0): the next candidate and length of the outside position's
// offer, the state its first visit starts from.
template <int32_t K>
void offerOutside(const SweepOffers<Narrow> &offers, int32_t outside, SeedVector far) {
    offers.start[outside] = startOfSweep<Narrow, K>(far).length;
    offers.candidate[outside] = pack<Narrow>(far.offsetX + K, far.offsetY);
}

// The working rows of a field of the given width; where the width is known ahead (FixedWidth),
// the offers have their outside cells, from which the sweeps pass over their first blocks; the
// narrow form in lanes has its second sweeps' offers apart.
template <typename Form, typename L, int32_t FixedWidth>
Rows<Form> carveRows(std::byte *bytes, int32_t width, SeedVector far) {
    constexpr bool kOutside = FixedWidth != 0;
    Rows<Form> rows = {};
    rows.near = carve<typename Form::Packed>(bytes, width + 2);
    rows.offers.threshold = carve<typename Form::Length>(bytes, width);
    rows.offers.start = carveOffers<typename Form::Length, kOutside>(bytes, width);
    rows.offers.word = carve<uint64_t>(bytes, width);
    if constexpr (std::is_same_v<Form, Wide>) {
        rows.offers.gain = carve<int64_t>(bytes, width);
    } else {
        rows.offers.candidate = carveOffers<uint32_t, kOutside>(bytes, width);
    }
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        rows.back = rows.offers;
        rows.back.threshold = carve<int32_t>(bytes, width);
        rows.back.start = carveOffers<int32_t, kOutside>(bytes, width);
        rows.back.candidate = carveOffers<uint32_t, kOutside>(bytes, width);
    }
    if constexpr (kOutside) {
        // Written once: the offers and the sweeps write columns 0 to width - 1 only.
        offerOutside<-1>(rows.offers, -1, far);
        offerOutside<+1>(rows.offers, width, far);
        if constexpr (L::kCells > 0) {
            offerOutside<-1>(rows.back, -1, far);
            offerOutside<+1>(rows.back, width, far);
        }
    }
    return rows;
}

template <typename Form> void fillFar(typename Form::Packed *near, int32_t width, SeedVector far) {
    const typename Form::Packed packedFar = pack<Form>(far.offsetX, far.offsetY);
    for (int32_t c = 0; c < width + 2; ++c) {
        near[c] = packedFar;
    }
}

// A row of seeds stays as it is: no candidate is shorter than a seed's own length 0. So both
// of its sweeps can be skipped; the next row sees seeds.
template <typename Form> void keepSeedRow(typename Form::Packed *near, int32_t width) {
    for (int32_t c = 1; c <= width; ++c) {
        near[c] = 0;
    }
}

// The first cell of a row of a field.
template <typename View> CellOf<View> *rowCells(View field, int32_t row) {
    return field.cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(field.width);
}

// Where the sweeps of a field read the finished neighbouring row: column 0 of it. A field of
// SeedVector cells reads the copy in the working rows; a packed field its own row, or before
// the first row of a pass the far row, which the working rows' copy holds as packed cells.
template <typename Form, typename Cell> struct NearRows {
    using Near = std::conditional_t<kRowsInField<Cell>, PackedVector, typename Form::Packed>;
    const Near *far;
};

// Fills the working rows' neighbouring row with the far vector, for the start of a pass.
template <typename Form, typename Cell>
NearRows<Form, Cell> startPass(const Rows<Form> &rows, int32_t width, SeedVector far) {
    if constexpr (kRowsInField<Cell>) {
        auto *farRow =
            new (static_cast<void *>(rows.near)) PackedVector[static_cast<std::size_t>(width)];
        std::fill_n(farRow, width, packedOf(far));
        return {farRow};
    } else {
        fillFar<Form>(rows.near, width, far);
        return {rows.near + 1};
    }
}

// The neighbouring row of a row whose neighbour in the pass is the row finished (null before
// the pass's first row).
template <typename Form, typename Cell>
const typename NearRows<Form, Cell>::Near *nearRow(NearRows<Form, Cell> near,
                                                   const Cell *finished) {
    if constexpr (kRowsInField<Cell>) {
        return finished != nullptr ? finished : near.far;
    } else {
        return near.far;
    }
}

// Both sweeps of one row of a field whose neighbouring row lies at Dy, near its column 0: the
// first sweep's running neighbour lies at step (Dy, 0), the second's at (-Dy, 0).
template <typename Form, typename L, int32_t Dy, int32_t FixedWidth, typename Cell, typename Near>
void sweepRow(const Rows<Form> &rows, Cell *cells, const Cell *next, const Near *near,
              int32_t width, SeedVector far) {
    if (firstOffers<Form, L, Dy, Dy>(cells, near, rows.offers, width, far)) {
        if constexpr (!kRowsInField<Cell>) {
            keepSeedRow<Form>(rows.near, width);
        }
        return;
    }
    if constexpr (std::is_same_v<Form, Narrow> && L::kCells > 0) {
        using V = typename L::V;
        // The first sweep's results, as the candidates it leaves, become the second sweep's
        // offers, and the second's the row, a group (or at the tail a cell) at a time as the
        // sweeps take them.
        const auto offerBack = [&rows](int32_t c, auto left) {
            if constexpr (std::is_same_v<decltype(left), uint32_t>) {
                const uint32_t p = stepped<-Dy>(left);
                const int32_t px = unpackX<Narrow>(p);
                const int32_t py = unpackY<Narrow>(p);
                offerOne<Narrow, -Dy>(rows.back, c, px, py, lengthOf<Narrow>(px, py));
            } else {
                const V p = L::add16(left, L::set1(pack<Narrow>(-Dy, 0)));
                offerGroup<L, -Dy>(rows.back, c, p, L::squares(p));
            }
        };
        const auto finish = [&](int32_t c, auto left) {
            if constexpr (std::is_same_v<decltype(left), uint32_t>) {
                const uint32_t r = stepped<Dy>(left);
                if constexpr (!kRowsInField<Cell>) {
                    rows.near[c + 1] = r;
                }
                cells[c] = cellFrom<Cell>(unpackX<Narrow>(r), unpackY<Narrow>(r));
            } else {
                const V r = L::add16(left, L::set1(pack<Narrow>(Dy, 0)));
                if constexpr (!kRowsInField<Cell>) {
                    L::store(&rows.near[c + 1], r);
                }
                L::storeCells(&cells[c], r);
            }
        };
        serialSweep<Form, L, Dy, FixedWidth != 0>(rows.offers, width, far, next, offerBack);
        serialSweep<Form, L, -Dy, FixedWidth != 0>(rows.back, width, far, nullptr, finish);
    } else {
        serialSweep<Form, L, Dy, FixedWidth != 0>(rows.offers, width, far, next);
        secondOffers<Form, L, Dy>(rows.offers, width);
        serialSweep<Form, L, -Dy, FixedWidth != 0>(rows.offers, width, far, nullptr);
        finishRow<Form, L, -Dy>(rows.offers, rows.near, cells, width);
    }
}

// The first pass (rows downwards, each row's neighbouring row the one above) over rows
// [begin, end) of a field whose rows above begin have had it already, with the same working
// rows. A row's sweeps read only the finished rows above it; the row below is only asked for
// ahead, so the rows from end on may still be unseeded, or being seeded. FixedWidth as in
// propagateRows.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
inline void firstPassRows(View field, const Rows<Form> &rows, int32_t begin, int32_t end) {
    using Cell = CellOf<View>;
    const int32_t width = FixedWidth != 0 ? FixedWidth : field.width;
    const SeedVector far = farVectorFor(field.width, field.height);
    if constexpr (!kRowsInField<Cell>) {
        // The working rows carry the finished row above from one call to the next.
        if (begin == 0) {
            fillFar<Form>(rows.near, width, far);
        }
        for (int32_t row = begin; row < end; ++row) {
            sweepRow<Form, L, -1, FixedWidth>(rows, rowCells(field, row),
                                              rowCells(field, std::min(row + 1, field.height - 1)),
                                              rows.near + 1, width, far);
        }
        return;
    }
    // A packed field reads the row above in itself; the far row only before its first row.
    const NearRows<Form, Cell> near = startPass<Form, Cell>(rows, width, far);
    // The row after the last is the last again, which is in the caches already.
    for (int32_t row = begin; row < end; ++row) {
        const Cell *finished = row > 0 ? rowCells(field, row - 1) : nullptr;
        sweepRow<Form, L, -1, FixedWidth>(rows, rowCells(field, row),
                                          rowCells(field, std::min(row + 1, field.height - 1)),
                                          nearRow(near, finished), width, far);
    }
}

// The second pass (rows upwards, each row's neighbouring row the one below) over the whole of a
// field whose first pass is done.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
inline void secondPassRows(View field, const Rows<Form> &rows) {
    using Cell = CellOf<View>;
    const int32_t width = FixedWidth != 0 ? FixedWidth : field.width;
    const SeedVector far = farVectorFor(field.width, field.height);
    if constexpr (!kRowsInField<Cell>) {
        fillFar<Form>(rows.near, width, far);
        for (int32_t row = field.height - 1; row >= 0; --row) {
            sweepRow<Form, L, +1, FixedWidth>(rows, rowCells(field, row),
                                              rowCells(field, std::max(row - 1, 0)), rows.near + 1,
                                              width, far);
        }
        return;
    }
    const NearRows<Form, Cell> near = startPass<Form, Cell>(rows, width, far);
    for (int32_t row = field.height - 1; row >= 0; --row) {
        const Cell *finished = row < field.height - 1 ? rowCells(field, row + 1) : nullptr;
        sweepRow<Form, L, +1, FixedWidth>(rows, rowCells(field, row),
                                          rowCells(field, std::max(row - 1, 0)),
                                          nearRow(near, finished), width, far);
    }
}

// Both passes over one field, in the given packing and lanes, its cells stored as SeedVector
// (FieldView) or packed (PackedView, narrow form only). FixedWidth, where not 0, is the
// field's width known ahead, so that the viewer's rows run with constant bounds. Everything it
// calls is inlined into it: left to itself the compiler calls the block and group steps, which
// made the viewer's field two to three times slower.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
__attribute__((flatten)) void propagateRows(View field, std::byte *bytes) {
    static_assert(std::is_same_v<Form, Narrow> || std::is_same_v<View, FieldView>,
                  "packed fields are narrow");
    const Rows<Form> rows = carveRows<Form, L, FixedWidth>(
        bytes, FixedWidth != 0 ? FixedWidth : field.width, farVectorFor(field.width, field.height));
    firstPassRows<Form, L, FixedWidth>(field, rows, 0, field.height);
    secondPassRows<Form, L, FixedWidth>(field, rows);
}

// Both passes over two fields of one size, a row of each in turn; inlined whole as
// propagateRows. Sweeping the two fields' blocks in turn, so that the processor would overlap
// their serial chains, was slower than this on the development machine: with blocks passed over
// whole and the rest visited by conditional moves, little of a chain is left to overlap.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
__attribute__((flatten)) void propagatePairRows(View a, View b, std::byte *bytesA,
                                                std::byte *bytesB) {
    static_assert(std::is_same_v<Form, Narrow> || std::is_same_v<View, FieldView>,
                  "packed fields are narrow");
    using Cell = CellOf<View>;
    const int32_t width = FixedWidth != 0 ? FixedWidth : a.width;
    const SeedVector far = farVectorFor(a.width, a.height);
    const Rows<Form> rowsA = carveRows<Form, L, FixedWidth>(bytesA, width, far);
    const Rows<Form> rowsB = carveRows<Form, L, FixedWidth>(bytesB, width, far);
    NearRows<Form, Cell> nearA = startPass<Form, Cell>(rowsA, width, far);
    NearRows<Form, Cell> nearB = startPass<Form, Cell>(rowsB, width, far);
    for (int32_t row = 0; row < a.height; ++row) {
        const int32_t next = std::min(row + 1, a.height - 1);
        const bool first = row == 0;
        const Cell *finishedA = first ? nullptr : rowCells(a, row - 1);
        const Cell *finishedB = first ? nullptr : rowCells(b, row - 1);
        sweepRow<Form, L, -1, FixedWidth>(rowsA, rowCells(a, row), rowCells(a, next),
                                          nearRow(nearA, finishedA), width, far);
        sweepRow<Form, L, -1, FixedWidth>(rowsB, rowCells(b, row), rowCells(b, next),
                                          nearRow(nearB, finishedB), width, far);
    }
    nearA = startPass<Form, Cell>(rowsA, width, far);
    nearB = startPass<Form, Cell>(rowsB, width, far);
    for (int32_t row = a.height - 1; row >= 0; --row) {
        const int32_t next = std::max(row - 1, 0);
        const bool first = row == a.height - 1;
        const Cell *finishedA = first ? nullptr : rowCells(a, row + 1);
        const Cell *finishedB = first ? nullptr : rowCells(b, row + 1);
        sweepRow<Form, L, +1, FixedWidth>(rowsA, rowCells(a, row), rowCells(a, next),
                                          nearRow(nearA, finishedA), width, far);
        sweepRow<Form, L, +1, FixedWidth>(rowsB, rowCells(b, row), rowCells(b, next),
                                          nearRow(nearB, finishedB), width, far);
    }
}

// The first pass over rows [begin, end) alone, as firstPassRows; inlined whole as
// propagateRows. bytes are the working rows that the calls before over the rows above had.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
__attribute__((flatten)) void propagateFirstPassRows(View field, std::byte *bytes, int32_t begin,
                                                     int32_t end) {
    static_assert(std::is_same_v<Form, Narrow> || std::is_same_v<View, FieldView>,
                  "packed fields are narrow");
    const Rows<Form> rows = carveRows<Form, L, FixedWidth>(
        bytes, FixedWidth != 0 ? FixedWidth : field.width, farVectorFor(field.width, field.height));
    firstPassRows<Form, L, FixedWidth>(field, rows, begin, end);
}

// The second pass alone, after the first has covered every row; inlined whole as propagateRows.
template <typename Form, typename L, int32_t FixedWidth = 0, typename View>
__attribute__((flatten)) void propagateSecondPassRows(View field, std::byte *bytes) {
    static_assert(std::is_same_v<Form, Narrow> || std::is_same_v<View, FieldView>,
                  "packed fields are narrow");
    const Rows<Form> rows = carveRows<Form, L, FixedWidth>(
        bytes, FixedWidth != 0 ? FixedWidth : field.width, farVectorFor(field.width, field.height));
    secondPassRows<Form, L, FixedWidth>(field, rows);
}

#if defined(FIELD_SSE2)
using NarrowLanes = Sse2Lanes;
#else
using NarrowLanes = NoLanes;
#endif

} // namespace
} // namespace sdf
