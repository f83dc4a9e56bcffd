/*
 * Draws sample text from an atlas's distance-field pages into an RGB picture, once for each scale.
 * renderPreview checks the pages against the description, lays the text out in em, measures the
 * picture, then samples each glyph's quad into a shared Coverage of fill and outline, which it
 * finally blends into colours. The checks come first because the drawing code indexes pages and
 * pixels without testing. previewRows then offers the finished picture row by row.
 */
#include "atlas_preview.h"

#include "utf8_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace sdf {

const char *const kDefaultPreviewText =
    "AVATAR Wave: The quick brown fox jumps over the lazy dog. To Yo";

namespace {

// In picture pixels; the layout divides it by the pixels per em of each scale, so both blocks wrap
// at the same picture width.
constexpr double kMostLineWidth = 1200;
constexpr int32_t kMargin = 16;
// Bounds each side of the picture, and with it the memory the coverage and the RGB bytes take.
constexpr int32_t kMostSide = 8192;
constexpr size_t kMostOwnGlyphs = 100;
// Picture pixels per atlas pixel, one block of text for each.
constexpr int kScales[] = {1, 3};
constexpr uint8_t kGround[3] = {46, 52, 64};
constexpr uint8_t kOutline[3] = {16, 18, 24};
constexpr uint8_t kFill[3] = {250, 250, 245};

// The code points of text; a byte that does not start a valid UTF-8 sequence is skipped.
std::vector<uint32_t> decodeUtf8(const std::string &text) {
    std::vector<uint32_t> codepoints;
    for (size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, at);
        if (sequence.length != 0) {
            codepoints.push_back(sequence.codepoint);
            at += sequence.length;
        } else {
            ++at;
        }
    }
    return codepoints;
}

// A binary search, so it relies on atlas.glyphs being in ascending code point order; nullptr when
// the atlas lacks the code point.
const AtlasGlyph *findGlyph(const AtlasDescription &atlas, uint32_t codepoint) {
    const auto found = std::lower_bound(
        atlas.glyphs.begin(), atlas.glyphs.end(), codepoint,
        [](const AtlasGlyph &glyph, uint32_t wanted) { return glyph.codepoint < wanted; });
    return found != atlas.glyphs.end() && found->codepoint == codepoint ? &*found : nullptr;
}

using KerningTable = std::map<std::pair<uint32_t, uint32_t>, double>;

// A glyph placed on a line: its pen position in em from the line's start.
struct Placed {
    // Points into the description's glyphs, which must stay in place as long as the lines are
    // used.
    const AtlasGlyph *glyph;
    double pen;
};

// The text's glyphs laid out in lines of at most mostWidth em, broken at spaces; a word longer
// than a line (as a text without spaces is) is broken between its glyphs.
std::vector<std::vector<Placed>> layOut(const AtlasDescription &atlas, const KerningTable &kerning,
                                        const std::vector<uint32_t> &text, double mostWidth) {
    // Starts with one empty line so that back() is valid; an empty text therefore still yields one
    // line, which takes up height.
    std::vector<std::vector<Placed>> lines(1);
    double pen = 0;
    // 0 stands for no glyph before, so that a line's first glyph is not kerned against the end of
    // the line above.
    uint32_t previous = 0;
    size_t at = 0;
    while (at < text.size()) {
        // The next word with the spaces before it.
        size_t end = at;
        while (end < text.size() && text[end] == ' ') {
            ++end;
        }
        while (end < text.size() && text[end] != ' ') {
            ++end;
        }
        std::vector<Placed> word;
        double wordPen = pen;
        uint32_t wordPrevious = previous;
        for (size_t i = at; i < end; ++i) {
            const AtlasGlyph *glyph = findGlyph(atlas, text[i]);
            if (glyph == nullptr) {
                // A code point without a glyph takes no room and leaves wordPrevious alone, so its
                // neighbours are kerned as if they touched.
                continue;
            }
            const auto kern = kerning.find({wordPrevious, text[i]});
            const double glyphPen = wordPen + (kern != kerning.end() ? kern->second : 0.0);
            // The test for a non-empty word puts at least one glyph on each such line, so a glyph
            // wider than the line still gets placed and the loop moves on. With 10 em lines and a
            // word of 30 glyphs of 0.5 em, 20 fit and the 21st starts the next line.
            if (glyphPen + glyph->advance > mostWidth && lines.back().empty() && !word.empty()) {
                // A word that does not fit a line of its own: the rest goes on the next line.
                end = i;
                break;
            }
            word.push_back({glyph, glyphPen});
            wordPen = glyphPen + glyph->advance;
            wordPrevious = text[i];
        }
        if (wordPen > mostWidth && !lines.back().empty()) {
            // The word starts the next line, without its spaces.
            lines.emplace_back();
            pen = 0;
            previous = 0;
            while (at < end && text[at] == ' ') {
                ++at;
            }
            // Nothing has been placed yet: the word is measured again from pen 0. The new line is
            // empty, so this branch can't be taken twice in a row.
            continue;
        }
        lines.back().insert(lines.back().end(), word.begin(), word.end());
        pen = wordPen;
        previous = wordPrevious;
        at = end;
        // An unsplit word ends at a space or at the end of the text, so another character here
        // means the word was cut and continues on a new line.
        if (at < text.size() && text[at] != ' ') {
            lines.emplace_back();
            pen = 0;
            previous = 0;
        }
    }
    return lines;
}

double smoothstep(double edge0, double edge1, double x) {
    // The result is 0 up to edge0, 1 from edge1 on and 0.5 midway. The edges must differ, as their
    // distance is the divisor.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The grey of page at (u, v), in pixels from its top-left corner, bilinearly between the texel
// centres, clamped at the page's border.
double sampleBilinear(const PagePixels &page, double u, double v) {
    // Texel centres lie at half pixels: u = 0.5 falls exactly on texel 0, and u = 3 lies midway
    // between texels 2 and 3.
    const double x = u - 0.5;
    const double y = v - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const auto texel = [&](double tx, double ty) {
        // The neighbour x0 + 1 can lie one past the last column, and x0 one before the first; both
        // then repeat the border texel.
        const auto cx = static_cast<int32_t>(std::clamp(tx, 0.0, page.width - 1.0));
        const auto cy = static_cast<int32_t>(std::clamp(ty, 0.0, page.height - 1.0));
        return static_cast<double>(page.grey[static_cast<size_t>(cy) * page.width + cx]);
    };
    const double top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const double bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Coverage of the fill and of the outline, per picture pixel; overlapping glyph quads keep the
// larger coverage, as a blend of opaque text would.
struct Coverage {
    int32_t width;
    int32_t height;
    // Both planes hold 0 to 1, row by row from the top.
    std::vector<float> fill;
    std::vector<float> outline;
};

void drawGlyph(const AtlasDescription &atlas, const PagePixels &page, const AtlasGlyph &glyph,
               double penX, double baselineY, double scale, Coverage &coverage) {
    const double pixelsPerEm = atlas.size * scale;
    const double left = penX + glyph.planeBounds.left * pixelsPerEm;
    const double right = penX + glyph.planeBounds.right * pixelsPerEm;
    // Plane bounds have y up and the picture has y down, hence the subtraction; top ends up the
    // smaller number.
    const double top = baselineY - glyph.planeBounds.top * pixelsPerEm;
    const double bottom = baselineY - glyph.planeBounds.bottom * pixelsPerEm;
    const Bounds &onPage = glyph.atlasBoundsFromTop;
    // One screen pixel is 1 / scale atlas pixels, 255 / (2 spread scale) grey levels.
    const double levelsPerPixel = 255.0 / (2 * atlas.spread * scale);
    // 63.75, midway between the edge's grey of 127.5 and 0, so the outline reaches half the spread
    // beyond the edge: with a spread of 4, 2 atlas pixels, or 6 picture pixels at scale 3.
    const double outlineLevel = 127.5 - 127.5 * 0.5;
    // Clipped to the picture, so that parts of a quad beyond its border are cut off and every
    // index below stays within the planes.
    const auto x0 = std::max(0, static_cast<int32_t>(std::floor(left)));
    const auto x1 = std::min(coverage.width, static_cast<int32_t>(std::ceil(right)));
    const auto y0 = std::max(0, static_cast<int32_t>(std::floor(top)));
    const auto y1 = std::min(coverage.height, static_cast<int32_t>(std::ceil(bottom)));
    for (int32_t y = y0; y < y1; ++y) {
        const double sy = y + 0.5;
        if (sy < top || sy > bottom) {
            continue;
        }
        // Both sides count y downwards, so the quad's top maps to onPage.top and its bottom to
        // onPage.bottom, linearly in between.
        const double v = onPage.top + (sy - top) / (bottom - top) * (onPage.bottom - onPage.top);
        for (int32_t x = x0; x < x1; ++x) {
            const double sx = x + 0.5;
            if (sx < left || sx > right) {
                continue;
            }
            const double u =
                onPage.left + (sx - left) / (right - left) * (onPage.right - onPage.left);
            const double grey = sampleBilinear(page, u, v);
            // The step is one picture pixel wide around the edge at any scale: with a spread of 4
            // it spans 31.875 grey levels at scale 1 and 10.625 at scale 3.
            const auto fill = static_cast<float>(
                smoothstep(127.5 - levelsPerPixel / 2, 127.5 + levelsPerPixel / 2, grey));
            const auto outline = static_cast<float>(smoothstep(
                outlineLevel - levelsPerPixel / 2, outlineLevel + levelsPerPixel / 2, grey));
            const size_t at = static_cast<size_t>(y) * coverage.width + x;
            coverage.fill[at] = std::max(coverage.fill[at], fill);
            coverage.outline[at] = std::max(coverage.outline[at], outline);
        }
    }
}

bool checkPages(const AtlasDescription &atlas, const std::vector<PagePixels> &pages, Error &error) {
    if (pages.size() != atlas.pages.size()) {
        return fail(error, "the preview has %zu pages for a description of %zu", pages.size(),
                    atlas.pages.size());
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        // sampleBilinear trusts width and height when it indexes grey, so the buffer's length has
        // to match them too.
        if (pages[i].width != atlas.pages[i].width || pages[i].height != atlas.pages[i].height ||
            pages[i].grey.size() != static_cast<size_t>(pages[i].width) * pages[i].height) {
            return fail(error, "page %zu's pixels do not match its description", i);
        }
    }
    for (const AtlasGlyph &glyph : atlas.glyphs) {
        // A glyph without ink has no meaningful page, so its number is not looked at.
        if (glyph.hasInk && (glyph.page < 0 || static_cast<size_t>(glyph.page) >= pages.size())) {
            return fail(error, "the glyph of U+%04X is on page %d of %zu", glyph.codepoint,
                        glyph.page, pages.size());
        }
    }
    return true;
}

// The row callback of previewRows: context is its PreviewImage, y must be a row of the picture,
// and row needs room for 3 * width bytes, as rows are packed without padding.
void fillRow(const void *context, int32_t y, void *row) {
    const auto &preview = *static_cast<const PreviewImage *>(context);
    const size_t rowBytes = 3 * static_cast<size_t>(preview.width);
    std::memcpy(row, preview.rgb.data() + rowBytes * y, rowBytes);
}

} // namespace

// out is written only after the last check has passed, so a failure leaves it as it was.
bool renderPreview(const AtlasDescription &atlas, const std::vector<PagePixels> &pages,
                   const std::string &textUtf8, PreviewImage &out, Error &error) {
    if (!checkPages(atlas, pages, error)) {
        return false;
    }
    KerningTable kerning;
    for (const AtlasKerning &pair : atlas.kerning) {
        // If a pair is listed twice, the later entry wins.
        kerning[{pair.first, pair.second}] = pair.advance;
    }
    std::vector<uint32_t> text = decodeUtf8(textUtf8);
    // An atlas that holds none of the text (a CJK atlas and the default text) shows its own
    // first glyphs instead of an empty picture.
    const bool drawsSomething = std::any_of(text.begin(), text.end(), [&](uint32_t codepoint) {
        const AtlasGlyph *glyph = findGlyph(atlas, codepoint);
        return glyph != nullptr && glyph->hasInk;
    });
    if (!drawsSomething) {
        text.clear();
        for (const AtlasGlyph &glyph : atlas.glyphs) {
            // Glyphs without ink are passed over and do not count towards the limit. If none has
            // ink the text stays empty and the picture shows only the ground colour.
            if (glyph.hasInk && text.size() < kMostOwnGlyphs) {
                text.push_back(glyph.codepoint);
            }
        }
    }

    // Each size's lines, and the picture's extent.
    struct Block {
        int scale;
        std::vector<std::vector<Placed>> lines;
    };
    std::vector<Block> blocks;
    double width = 0;
    // Begins with the top margin, and each block adds the one below it: 48 pixels of margin for
    // two blocks.
    double height = kMargin;
    for (const int scale : kScales) {
        const double pixelsPerEm = atlas.size * scale;
        // At 32 pixels per em, lines hold 37.5 em at scale 1 and 12.5 em at scale 3.
        Block block{scale, layOut(atlas, kerning, text, kMostLineWidth / pixelsPerEm)};
        for (const std::vector<Placed> &line : block.lines) {
            for (const Placed &placed : line) {
                // Ink can reach further right than the advance, as a slanted letter's does, and
                // would be cut off at the line's end if only the advance counted.
                const double reach =
                    placed.pen +
                    std::max(placed.glyph->advance,
                             placed.glyph->hasInk ? placed.glyph->planeBounds.right : 0.0);
                width = std::max(width, reach * pixelsPerEm);
            }
        }
        height += static_cast<double>(block.lines.size()) * atlas.metrics.lineHeight * pixelsPerEm +
                  kMargin;
        blocks.push_back(std::move(block));
    }
    width += 2 * kMargin;
    // Written as a negated "fits" so that a NaN size is refused too; it has to come before the
    // sizes are cast to int32_t and the planes allocated.
    if (!(width <= kMostSide && height <= kMostSide)) {
        return fail(error, "the preview would be %.0fx%.0f pixels, past %d a side", width, height,
                    kMostSide);
    }

    Coverage coverage{
        static_cast<int32_t>(std::ceil(width)), static_cast<int32_t>(std::ceil(height)), {}, {}};
    const size_t pixels = static_cast<size_t>(coverage.width) * coverage.height;
    coverage.fill.assign(pixels, 0.0F);
    coverage.outline.assign(pixels, 0.0F);
    double lineTop = kMargin;
    for (const Block &block : blocks) {
        const double pixelsPerEm = atlas.size * block.scale;
        for (const std::vector<Placed> &line : block.lines) {
            // lineTop is the top of the line, and the baseline lies the ascender below it. The
            // steps down must match those summed into height above, or the last lines would be
            // clipped.
            const double baseline = lineTop + atlas.metrics.ascender * pixelsPerEm;
            for (const Placed &placed : line) {
                if (placed.glyph->hasInk) {
                    drawGlyph(atlas, pages[static_cast<size_t>(placed.glyph->page)], *placed.glyph,
                              kMargin + placed.pen * pixelsPerEm, baseline, block.scale, coverage);
                }
            }
            lineTop += atlas.metrics.lineHeight * pixelsPerEm;
        }
        lineTop += kMargin;
    }

    out.width = coverage.width;
    out.height = coverage.height;
    out.rgb.resize(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // Two layers: the outline over the ground, then the fill over the result. In the red
            // channel, full outline and half fill give 16, then 16 + 234 * 0.5 = 133. Both weights
            // lie in 0 to 1, so the rounded value fits a byte.
            const double ground =
                kGround[c] + (kOutline[c] - kGround[c]) * static_cast<double>(coverage.outline[i]);
            const double colour = ground + (kFill[c] - ground) * coverage.fill[i];
            out.rgb[3 * i + c] = static_cast<uint8_t>(std::lround(colour));
        }
    }
    return true;
}

// Passes on a pointer to preview, not a copy of its pixels, so preview has to outlive the returned
// rows and stay unchanged while they are read.
ImageRows previewRows(const PreviewImage &preview) {
    return {preview.width, preview.height, PixelFormat::rgb8, fillRow, &preview};
}

} // namespace sdf
