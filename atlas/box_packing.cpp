#include "box_packing.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace sdf {

namespace {

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// One page being filled: the free rectangles, none inside another.
struct Bin {
    std::vector<Rect> free;
};

bool contains(const Rect &outer, const Rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool overlaps(const Rect &a, const Rect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The free rectangle the box fits best by the short side left over (then the long side),
// or -1.
int bestFit(const Bin &bin, int32_t width, int32_t height) {
    int best = -1;
    int32_t bestShort = std::numeric_limits<int32_t>::max();
    int32_t bestLong = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < bin.free.size(); ++i) {
        const Rect &f = bin.free[i];
        if (f.width < width || f.height < height) {
            continue;
        }
        const int32_t dx = f.width - width;
        const int32_t dy = f.height - height;
        const int32_t shortSide = std::min(dx, dy);
        const int32_t longSide = std::max(dx, dy);
        if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
            best = static_cast<int>(i);
            bestShort = shortSide;
            bestLong = longSide;
        }
    }
    return best;
}

// Takes placed out of the free rectangles: each one it overlaps is replaced by the up to four
// maximal rectangles around it; then the new ones that lie inside another are dropped.
void place(Bin &bin, const Rect &placed) {
    std::vector<Rect> kept;
    std::vector<Rect> added;
    kept.reserve(bin.free.size());
    for (const Rect &f : bin.free) {
        if (!overlaps(f, placed)) {
            kept.push_back(f);
            continue;
        }
        if (placed.x > f.x) {
            added.push_back({f.x, f.y, placed.x - f.x, f.height});
        }
        if (placed.x + placed.width < f.x + f.width) {
            const int32_t x = placed.x + placed.width;
            added.push_back({x, f.y, f.x + f.width - x, f.height});
        }
        if (placed.y > f.y) {
            added.push_back({f.x, f.y, f.width, placed.y - f.y});
        }
        if (placed.y + placed.height < f.y + f.height) {
            const int32_t y = placed.y + placed.height;
            added.push_back({f.x, y, f.width, f.y + f.height - y});
        }
    }
    // Only the new rectangles can lie inside another: the kept ones held none before.
    std::vector<bool> dropped(added.size(), false);
    for (size_t i = 0; i < added.size(); ++i) {
        for (const Rect &k : kept) {
            if (contains(k, added[i])) {
                dropped[i] = true;
                break;
            }
        }
        for (size_t j = 0; j < added.size() && !dropped[i]; ++j) {
            if (j != i && !dropped[j] && contains(added[j], added[i])) {
                dropped[i] = true;
            }
        }
    }
    for (size_t i = 0; i < added.size(); ++i) {
        if (!dropped[i]) {
            kept.push_back(added[i]);
        }
    }
    bin.free = std::move(kept);
}

// A bin for a page: the gap is packed as one more texel right of and below every box, so the
// page is one texel larger each way.
Bin binFor(PageSize page) {
    return {{{0, 0, page.width + 1, page.height + 1}}};
}

bool tryPlace(Bin &bin, const BoxToPack &box, PackedBox &where, int32_t page) {
    const int fit = bestFit(bin, box.width + 1, box.height + 1);
    if (fit < 0) {
        return false;
    }
    const Rect &f = bin.free[static_cast<size_t>(fit)];
    where = {page, f.x, f.y};
    place(bin, {f.x, f.y, box.width + 1, box.height + 1});
    return true;
}

// Packs the boxes of order (indices into boxes) all on one page of the size; false when they
// do not all fit.
bool packOnOne(const std::vector<BoxToPack> &boxes, const std::vector<size_t> &order, PageSize size,
               int32_t page, std::vector<PackedBox> &places) {
    Bin bin = binFor(size);
    for (const size_t i : order) {
        if (!tryPlace(bin, boxes[i], places[i], page)) {
            return false;
        }
    }
    return true;
}

// The power-of-two sizes up to mostSide that could hold area texels and the largest box,
// smallest area first, of one area the squarer, then the wider, first.
std::vector<PageSize> candidateSizes(int64_t area, int32_t widest, int32_t tallest,
                                     int32_t mostSide) {
    std::vector<PageSize> sizes;
    for (int32_t w = 1; w <= mostSide; w *= 2) {
        for (int32_t h = 1; h <= mostSide; h *= 2) {
            if (w >= widest && h >= tallest && int64_t{w} * h >= area) {
                sizes.push_back({w, h});
            }
        }
    }
    std::sort(sizes.begin(), sizes.end(), [](PageSize a, PageSize b) {
        const int64_t areaA = int64_t{a.width} * a.height;
        const int64_t areaB = int64_t{b.width} * b.height;
        if (areaA != areaB) {
            return areaA < areaB;
        }
        const int32_t longA = std::max(a.width, a.height);
        const int32_t longB = std::max(b.width, b.height);
        return longA != longB ? longA < longB : a.width > b.width;
    });
    return sizes;
}

} // namespace

PackedPages packBoxes(const std::vector<BoxToPack> &boxes, int32_t mostSide, bool shrinkLast) {
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&boxes](size_t a, size_t b) {
        const BoxToPack &p = boxes[a];
        const BoxToPack &q = boxes[b];
        if (p.height != q.height) {
            return p.height > q.height;
        }
        if (p.width != q.width) {
            return p.width > q.width;
        }
        return p.key != q.key ? p.key < q.key : a < b;
    });
    PackedPages packed = {std::vector<PackedBox>(boxes.size()), {}};
    const PageSize full = {mostSide, mostSide};
    std::vector<Bin> bins;
    std::vector<std::vector<size_t>> onPage;
    for (const size_t i : order) {
        bool placed = false;
        for (size_t p = 0; p < bins.size() && !placed; ++p) {
            placed = tryPlace(bins[p], boxes[i], packed.places[i], static_cast<int32_t>(p));
            if (placed) {
                onPage[p].push_back(i);
            }
        }
        if (!placed) {
            bins.push_back(binFor(full));
            onPage.emplace_back();
            const auto p = static_cast<int32_t>(bins.size() - 1);
            tryPlace(bins.back(), boxes[i], packed.places[i], p);
            onPage.back().push_back(i);
        }
    }
    packed.pages.assign(bins.size(), full);
    if (bins.empty() || (bins.size() > 1 && !shrinkLast)) {
        return packed;
    }
    // The last page: the smallest size that holds its boxes (the full page always does).
    const std::vector<size_t> &last = onPage.back();
    const auto lastPage = static_cast<int32_t>(bins.size() - 1);
    int64_t area = 0;
    int32_t widest = 0;
    int32_t tallest = 0;
    for (const size_t i : last) {
        area += int64_t{boxes[i].width} * boxes[i].height;
        widest = std::max(widest, boxes[i].width);
        tallest = std::max(tallest, boxes[i].height);
    }
    std::vector<PackedBox> trial = packed.places;
    for (const PageSize size : candidateSizes(area, widest, tallest, mostSide)) {
        if (size.width == mostSide && size.height == mostSide) {
            break;
        }
        if (packOnOne(boxes, last, size, lastPage, trial)) {
            packed.places = trial;
            packed.pages.back() = size;
            break;
        }
        trial = packed.places;
    }
    return packed;
}

} // namespace sdf
