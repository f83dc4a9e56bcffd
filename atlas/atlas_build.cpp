/*
 * Turns font files and a list of code points into pages of distance fields with their description.
 * buildAtlas drives fixed stages over one vector of Planned entries: a font is chosen for each
 * code point, its advance and box are measured, the box is placed, and worker threads draw the
 * field into the page. Each stage reads what the earlier ones stored in the entry, so their order
 * matters. Faces belong to the thread that opened them, while the page buffers are shared. A stage
 * that fails fills in the BuildFailure and ends the build.
 */
#include "atlas_build.h"

#include "box_packing.h"
#include "char_map.h"
#include "font_metrics.h"
#include "glyph_field.h"
#include "pair_kerning.h"
#include "run_on_threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace sdf {

namespace {

// The open faces of every font, for one thread.
struct Faces {
    std::vector<FontFace> faces;
};

bool openFaces(const std::vector<FontFile> &fonts, Faces &open, BuildFailure &failure) {
    open.faces.assign(fonts.size(), FontFace{});
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!openFace(fonts[i], open.faces[i], failure.why)) {
            failure.name = fonts[i].path;
            return false;
        }
    }
    return true;
}

void closeFaces(Faces &open) {
    for (FontFace &face : open.faces) {
        closeFace(face);
    }
}

// A glyph on its way into the atlas: where it comes from and its box.
struct Planned {
    AtlasGlyph glyph;
    GlyphBox box;
};

// Takes each code point from the first font that has it.
void chooseFonts(const AtlasRequest &request, Faces &faces, std::vector<Planned> &planned,
                 std::vector<uint32_t> &missing) {
    for (const uint32_t p : request.codePoints) {
        int32_t font = -1;
        uint32_t glyph = 0;
        // The search ends at the first font with a nonzero index, since glyph 0 is a font's
        // missing-glyph shape. If three fonts would give 0, 57 and 12, the entry gets font 1 and
        // glyph 57, and the third font is not asked.
        for (size_t f = 0; f < faces.faces.size() && font < 0; ++f) {
            glyph = glyphIndexOf(faces.faces[f], p);
            font = glyph != 0 ? static_cast<int32_t>(f) : -1;
        }
        if (font < 0) {
            missing.push_back(p);
            continue;
        }
        Planned one = {};
        one.glyph.codepoint = p;
        one.glyph.glyphIndex = glyph;
        one.glyph.font = font;
        planned.push_back(one);
    }
}

bool shapeGlyphs(const AtlasRequest &request, Faces &faces, std::vector<Planned> &planned,
                 BuildFailure &failure) {
    for (Planned &one : planned) {
        AtlasGlyph &g = one.glyph;
        const FontFile &font = (*request.fonts)[static_cast<size_t>(g.font)];
        GlyphShape shape = {};
        Error why = {};
        if (!loadGlyphShape(faces.faces[static_cast<size_t>(g.font)], g.glyphIndex, shape, why)) {
            failure.name = font.path;
            fail(failure.why, "U+%04X: %s", g.codepoint, why.text);
            return false;
        }
        g.advance = shape.advance;
        g.hasInk = shape.hasInk;
        // A glyph without ink, such as a space, keeps its advance but has no box; placing and
        // rendering skip it.
        if (!g.hasInk) {
            continue;
        }
        // The spread pads the box on both sides: an outline 0.5 em wide at size 32 with spread 4
        // is reported as 0.5 x 32 + 8 = 24 pixels wide.
        if (!glyphBoxOf(shape, request.size, request.spread, request.mostPageSide, one.box)) {
            failure.name = font.path;
            fail(failure.why,
                 "U+%04X (glyph %u) is %.0f x %.0f pixels with the spread, larger than the "
                 "page (--max-page %d)",
                 g.codepoint, g.glyphIndex,
                 std::ceil((shape.xMax - shape.xMin) * request.size + 2 * request.spread),
                 std::ceil((shape.yMax - shape.yMin) * request.size + 2 * request.spread),
                 request.mostPageSide);
            return false;
        }
    }
    return true;
}

// Places every glyph with ink on the pages and fills in its bounds.
void placeGlyphs(const AtlasRequest &request, std::vector<Planned> &planned,
                 std::vector<PagePixels> &pages, AtlasDescription &description) {
    std::vector<BoxToPack> boxes;
    // The boxes leave out inkless glyphs, so place k of the packing is not planned[k]; inked[k]
    // leads back to the right entry.
    std::vector<size_t> inked;
    for (size_t i = 0; i < planned.size(); ++i) {
        if (planned[i].glyph.hasInk) {
            boxes.push_back(
                {planned[i].box.width, planned[i].box.height, planned[i].glyph.codepoint});
            inked.push_back(i);
        }
    }
    const PackedPages packed = packBoxes(boxes, request.mostPageSide, request.shrinkLastPage);
    const double size = request.size;
    // The baseline's distance below the top of the line, in whole pixels: an ascender of 0.93 em
    // at size 32 is 29.76, so 30. The metrics must be in the description before this call.
    const auto base = static_cast<int32_t>(std::lround(description.metrics.ascender * size));
    for (size_t k = 0; k < inked.size(); ++k) {
        Planned &one = planned[inked[k]];
        AtlasGlyph &g = one.glyph;
        const GlyphBox &b = one.box;
        const PackedBox &at = packed.places[k];
        g.page = at.page;
        g.box = {at.x, at.y, b.width, b.height};
        const int32_t top = b.bottom + b.height;
        // Both bounds run between the centres of the outermost texels, so they cover the same
        // stretch. With size 32, left -4 and width 20, the plane goes from -3.5 / 32 to 15.5 / 32
        // em; at.x 10 gives 10.5 to 29.5 on the page, 19 texels in each.
        g.planeBounds = {(b.left + 0.5) / size, (b.bottom + 0.5) / size,
                         (b.left + b.width - 0.5) / size, (top - 0.5) / size};
        g.atlasBoundsFromTop = {at.x + 0.5, at.y + b.height - 0.5, at.x + b.width - 0.5,
                                at.y + 0.5};
        g.xOffset = b.left;
        // Box coordinates grow upward from the baseline but this offset grows downward from the
        // top of the line: base 30 and top 24 give 6.
        g.yOffset = base - top;
    }
    // Several pages are numbered with as many digits as the last one needs, so that all
    // names have one length (BMFont's binary form needs that): -0 to -9, or -00 to -10 ...
    const bool several = packed.pages.size() > 1;
    // The count less one is the last page's number: 11 pages end at 10, so two digits. With no
    // pages the subtraction wraps round, but the loop then does not run and the width goes unused.
    const int digits = static_cast<int>(std::to_string(packed.pages.size() - 1).size());
    for (size_t p = 0; p < packed.pages.size(); ++p) {
        const PageSize s = packed.pages[p];
        char number[24];
        std::snprintf(number, sizeof number, "-%0*zu", digits, p);
        const std::string name = request.pageStem + (several ? number : "") + ".png";
        description.pages.push_back({name, s.width, s.height});
        pages.push_back(
            {s.width, s.height, std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height, 0)});
    }
}

// Raster pixels above which a glyph is rendered by one thread at a time.
constexpr int64_t kLargeRaster = int64_t{1} << 20;

// Every glyph's field, on up to request.threads threads, each with faces of its own. The
// first failure by glyph order is kept, so it is the same for any number of threads.
bool renderFields(const AtlasRequest &request, const std::vector<Planned> &planned,
                  std::vector<PagePixels> &pages, BuildFailure &failure) {
    // Threads claim glyphs by taking the next index, so each is rendered once. lock guards
    // failedAt and failure, and failedAt equal to planned.size() stands for no failure yet.
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::mutex largeGlyph;
    size_t failedAt = planned.size();
    const FieldSettings settings = {request.size, request.spread, request.oversample};
    const auto work = [&]() {
        Faces faces;
        BuildFailure mine;
        if (!openFaces(*request.fonts, faces, mine)) {
            const std::lock_guard<std::mutex> hold(lock);
            if (failedAt == planned.size()) {
                // No glyph index is below 0, so a glyph that fails later cannot replace this
                // failure.
                failedAt = 0;
                failure = mine;
            }
            return;
        }
        CoverageField scratch = {};
        // The loop goes on after a failed glyph, because one with a lower index may still fail in
        // another thread and must then be the one reported.
        for (size_t i = next.fetch_add(1); i < planned.size(); i = next.fetch_add(1)) {
            const AtlasGlyph &g = planned[i].glyph;
            if (!g.hasInk) {
                continue;
            }
            // Pages are written without a lock. This relies on each glyph staying within its own
            // packed box and on the page vectors keeping their size while threads run.
            PagePixels &page = pages[static_cast<size_t>(g.page)];
            Error why = {};
            // A large glyph's working memory (25 bytes a raster pixel) is held by one thread at
            // a time and given back after it, so that many of them cannot add up.
            const bool large = rasterPixelsOf(planned[i].box, settings.oversample) > kLargeRaster;
            std::unique_lock<std::mutex> alone(largeGlyph, std::defer_lock);
            if (large) {
                alone.lock();
            }
            const bool rendered = renderGlyphField(
                faces.faces[static_cast<size_t>(g.font)], g.glyphIndex, planned[i].box, settings,
                scratch, {page.grey.data(), page.width, g.box.x, g.box.y}, why);
            if (large) {
                // The memory is given up while the mutex is still held; otherwise the next large
                // glyph could allocate its own beside it.
                scratch = CoverageField{};
                alone.unlock();
            }
            if (!rendered) {
                const std::lock_guard<std::mutex> hold(lock);
                if (i < failedAt) {
                    failedAt = i;
                    failure.name = (*request.fonts)[static_cast<size_t>(g.font)].path;
                    fail(failure.why, "U+%04X: %s", g.codepoint, why.text);
                }
            }
        }
        closeFaces(faces);
    };
    // Each thread opens every font again, so the count grows with the work: 95 glyphs ask for 95 /
    // 8 + 1 = 12 threads, 7 glyphs for one. The clamp needs request.threads to be at least 1.
    runOnThreads(static_cast<int32_t>(std::clamp<int64_t>(
                     static_cast<int64_t>(planned.size()) / 8 + 1, 1, request.threads)),
                 work);
    return failedAt == planned.size();
}

// The kerning of each font among the code points taken from it, by code point.
std::vector<AtlasKerning> kerningOf(const AtlasRequest &request,
                                    const std::vector<Planned> &planned, bool &clipped) {
    std::vector<AtlasKerning> all;
    clipped = false;
    // Pairs are sought within one font at a time, so a main-font letter beside a fallback letter
    // gets no kerning. A font that supplied a single code point is skipped, even for that
    // character paired with itself.
    for (size_t f = 0; f < request.fonts->size(); ++f) {
        std::vector<uint32_t> points;
        for (const Planned &one : planned) {
            if (one.glyph.font == static_cast<int32_t>(f)) {
                points.push_back(one.glyph.codepoint);
            }
        }
        if (points.size() < 2) {
            continue;
        }
        const FontKerning k = kernPairs((*request.fonts)[f], points, request.threads);
        clipped = clipped || k.clipped;
        for (const KernedPair &pair : k.pairs) {
            all.push_back({pair.first, pair.second, pair.advance});
        }
    }
    std::sort(all.begin(), all.end(), [](const AtlasKerning &a, const AtlasKerning &b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return all;
}

} // namespace

bool buildAtlas(const AtlasRequest &request, BuiltAtlas &atlas, BuildFailure &failure) {
    atlas = {};
    Faces faces;
    if (!openFaces(*request.fonts, faces, failure)) {
        return false;
    }
    AtlasDescription &d = atlas.description;
    // Name and line metrics come from the main font alone, whatever the fallbacks supply; front()
    // needs at least one font in the request.
    const FontFace &main = faces.faces.front();
    const FontMetrics m = fontMetrics(main);
    d.fontName = familyName(main);
    d.size = request.size;
    d.spread = request.spread;
    d.yOrigin = request.yOrigin;
    d.metrics = {m.lineHeight, m.ascender, m.descender, m.underlineY, m.underlineThickness};
    std::vector<Planned> planned;
    chooseFonts(request, faces, planned, atlas.missing);
    const std::string &mainPath = request.fonts->front().path;
    bool good = true;
    if (planned.empty()) {
        failure.name = mainPath;
        fail(failure.why, "has none of the charset's %zu code points: nothing to build",
             request.codePoints.size());
        good = false;
    } else if (planned.size() > static_cast<size_t>(kMostGlyphs)) {
        failure.name = mainPath;
        fail(failure.why, "the charset has %zu glyphs in the fonts, more than %d in one atlas",
             planned.size(), kMostGlyphs);
        good = false;
    }
    // Skipped after either refusal above, which keeps that message in failure. The faces are
    // closed on both paths, as the render threads open their own.
    good = good && shapeGlyphs(request, faces, planned, failure);
    closeFaces(faces);
    if (!good) {
        return false;
    }
    placeGlyphs(request, planned, atlas.pages, d);
    if (!renderFields(request, planned, atlas.pages, failure)) {
        return false;
    }
    if (request.kerning) {
        d.kerning = kerningOf(request, planned, atlas.kerningClipped);
    }
    // Copied only now, because placement wrote pages, boxes and offsets into the planned entries,
    // not into the description.
    for (const Planned &one : planned) {
        d.glyphs.push_back(one.glyph);
    }
    return true;
}

} // namespace sdf
