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
// Squared lengths are carried along instead of recomputed: a step (dx, dy) changes the squared
// length of {x, y} by 2·dx·x + 2·dy·y + dx² + dy². In a serial sweep the running candidate is
// the previous result plus one horizontal step, so its squared length is the previous one plus
// a gain g = 1 ∓ 2x that grows by 2 with every step it is carried on.
#include "propagate_seeds.h"

namespace {

constexpr int32_t kFarLength =
    kFarVector.offsetX * kFarVector.offsetX + kFarVector.offsetY * kFarVector.offsetY;
constexpr int32_t kPadded = kFieldSize + 2;

// A finished row, with an outside cell holding kFarVector at each end: column c is index c + 1.
struct NeighbourRow {
    int32_t x[kPadded];
    int32_t y[kPadded];
    int32_t length[kPadded];
};

// What every visit of one serial sweep starts from: P with its squared length and gain, and T.
struct RowOffers {
    int32_t x[kFieldSize];
    int32_t y[kFieldSize];
    int32_t length[kFieldSize];
    int32_t gain[kFieldSize];
    int32_t threshold[kFieldSize];
};

void fillFar(NeighbourRow &row) {
    for (int32_t i = 0; i < kPadded; ++i) {
        row.x[i] = kFarVector.offsetX;
        row.y[i] = kFarVector.offsetY;
        row.length[i] = kFarLength;
    }
}

// Offers for sweep 1a (Dy = -1, the row above) or 2a (Dy = +1, the row below): each cell's own
// vector folded with the candidates of the neighbouring row straight across, then diagonally
// towards column -1, then towards column +1, in that order. Gains are for a serial sweep whose
// running neighbour lies at step (Dx, 0).
template <int32_t Dy, int32_t Dx>
void offersFromRow(const VectorField &field, int32_t row, const NeighbourRow &near,
                   RowOffers &offers) {
    const SeedVector *cells = &field[static_cast<std::size_t>(row) * kFieldSize];
    for (int32_t c = 0; c < kFieldSize; ++c) {
        const int32_t i = c + 1;
        int32_t ux = near.x[i];
        int32_t uy = near.y[i] + Dy;
        int32_t ul = near.length[i] + 2 * Dy * near.y[i] + 1;

        const int32_t lx = near.x[i - 1] - 1;
        const int32_t ly = near.y[i - 1] + Dy;
        const int32_t ll = near.length[i - 1] - 2 * near.x[i - 1] + 2 * Dy * near.y[i - 1] + 2;
        const bool left = ll < ul;
        ux = left ? lx : ux;
        uy = left ? ly : uy;
        ul = left ? ll : ul;

        const int32_t rx = near.x[i + 1] + 1;
        const int32_t ry = near.y[i + 1] + Dy;
        const int32_t rl = near.length[i + 1] + 2 * near.x[i + 1] + 2 * Dy * near.y[i + 1] + 2;
        const bool right = rl < ul;
        ux = right ? rx : ux;
        uy = right ? ry : uy;
        ul = right ? rl : ul;

        const int32_t wx = cells[c].offsetX;
        const int32_t wy = cells[c].offsetY;
        const int32_t wl = wx * wx + wy * wy;
        const bool across = ul < wl;
        offers.x[c] = across ? ux : wx;
        offers.y[c] = across ? uy : wy;
        offers.length[c] = across ? ul : wl;
        offers.threshold[c] = across ? ul + 1 : wl;
        offers.gain[c] = 1 + 2 * Dx * offers.x[c];
    }
}

// The serial sweep in direction Dir (+1: columns ascending, consulting the left neighbour at
// step (-1, 0); -1: descending, consulting the right one at (+1, 0)). Starts from the outside
// position, which holds kFarVector. Each result goes to emit(column, x, y, squared length).
template <int32_t Dir, typename Emit> inline void serialSweep(const RowOffers &offers, Emit emit) {
    constexpr int32_t kStep = -Dir;
    int32_t x = kFarVector.offsetX;
    int32_t y = kFarVector.offsetY;
    int32_t length = kFarLength;
    int32_t gain = 1 + 2 * kStep * x;
    for (int32_t n = 0; n < kFieldSize; ++n) {
        const int32_t c = Dir > 0 ? n : kFieldSize - 1 - n;
        const int32_t candidate = length + gain;
        const bool carried = candidate < offers.threshold[c];
        x = carried ? x + kStep : offers.x[c];
        y = carried ? y : offers.y[c];
        length = carried ? candidate : offers.length[c];
        gain = carried ? gain + 2 : offers.gain[c];
        emit(c, x, y, length);
    }
}

// Turns the results of a row's first sweep into the offers of its second, whose running
// neighbour lies at step (Dx, 0): P is the cell's value and T its squared length.
template <int32_t Dx> auto offersForSecondSweep(RowOffers &offers) {
    return [&offers](int32_t c, int32_t x, int32_t y, int32_t length) {
        offers.x[c] = x;
        offers.y[c] = y;
        offers.length[c] = length;
        offers.threshold[c] = length;
        offers.gain[c] = 1 + 2 * Dx * x;
    };
}

// Stores a row's final results in the field and keeps them as the next row's neighbour.
auto finishRow(VectorField &field, int32_t row, NeighbourRow &near) {
    SeedVector *cells = &field[static_cast<std::size_t>(row) * kFieldSize];
    return [cells, &near](int32_t c, int32_t x, int32_t y, int32_t length) {
        cells[c] = {x, y};
        near.x[c + 1] = x;
        near.y[c + 1] = y;
        near.length[c + 1] = length;
    };
}

} // namespace

void propagateSeeds(VectorField &field) {
    NeighbourRow near;
    RowOffers first;
    RowOffers second;

    fillFar(near);
    for (int32_t row = 0; row < kFieldSize; ++row) {
        offersFromRow<-1, -1>(field, row, near, first);
        serialSweep<+1>(first, offersForSecondSweep<+1>(second));
        serialSweep<-1>(second, finishRow(field, row, near));
    }

    fillFar(near);
    for (int32_t row = kFieldSize - 1; row >= 0; --row) {
        offersFromRow<+1, +1>(field, row, near, first);
        serialSweep<-1>(first, offersForSecondSweep<-1>(second));
        serialSweep<+1>(second, finishRow(field, row, near));
    }
}
