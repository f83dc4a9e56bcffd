#include "pair_kerning.h"
#include "run_on_threads.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace sdf {

namespace {

uint32_t readU16(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t readU32(const uint8_t *p) {
    return readU16(p) << 16 | readU16(p + 2);
}

// The glyph pairs of the format-0 subtables of a `kern` table, in its OpenType (16-bit header)
// or Apple (32-bit header) form; a subtable that runs past the table ends it. They are only
// candidates: HarfBuzz says which of them it applies, and by how much.
std::vector<std::pair<uint32_t, uint32_t>> kernTablePairs(hb_face_t *face) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    hb_blob_t *blob = hb_face_reference_table(face, HB_TAG('k', 'e', 'r', 'n'));
    unsigned length = 0;
    const auto *data = reinterpret_cast<const uint8_t *>(hb_blob_get_data(blob, &length));
    if (data != nullptr && length >= 4) {
        const bool apple = readU16(data) == 1;
        const size_t header = apple ? 8 : 4;
        size_t tables = apple ? (length >= 8 ? readU32(data + 4) : 0) : readU16(data + 2);
        size_t at = header;
        for (; tables > 0 && at + (apple ? 8 : 6) <= length; --tables) {
            const uint8_t *sub = data + at;
            const size_t subHeader = apple ? 8 : 6;
            // Both forms keep the coverage 4 bytes in: after a 32-bit length, or a version and
            // a 16-bit length.
            const uint32_t coverage = readU16(sub + 4);
            const uint32_t format = apple ? (coverage & 0xFF) : (coverage >> 8);
            size_t count = 0;
            if (at + subHeader + 8 <= length) {
                count = readU16(sub + subHeader);
            }
            const size_t first = at + subHeader + 8;
            count = std::min(count, (length - std::min<size_t>(first, length)) / 6);
            if (format == 0) {
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t *pair = data + first + 6 * i;
                    pairs.emplace_back(readU16(pair), readU16(pair + 2));
                }
            }
            // The 16-bit length of a large subtable overflows: the pairs say where it ends.
            const size_t declared = apple ? readU32(sub) : readU16(sub + 2);
            at = format == 0 ? std::max(first + 6 * count, at + declared) : at + declared;
            if (declared == 0 && format != 0) {
                break;
            }
        }
    }
    hb_blob_destroy(blob);
    return pairs;
}

// The glyphs that the GPOS lookups of the `kern` feature cover, one set a lookup.
std::vector<std::vector<uint32_t>> gposKernGlyphs(hb_face_t *face) {
    std::vector<std::vector<uint32_t>> sets;
    hb_set_t *lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
    while (hb_set_next(lookups, &lookup) != 0) {
        hb_set_t *glyphs = hb_set_create();
        hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, lookup, nullptr, glyphs, nullptr,
                                           nullptr);
        std::vector<uint32_t> set;
        hb_codepoint_t glyph = HB_SET_VALUE_INVALID;
        while (hb_set_next(glyphs, &glyph) != 0) {
            set.push_back(glyph);
        }
        hb_set_destroy(glyphs);
        sets.push_back(std::move(set));
    }
    hb_set_destroy(lookups);
    return sets;
}

// The candidate pairs as indices into the charset, ascending and each once.
std::vector<std::pair<uint32_t, uint32_t>>
candidatePairs(hb_face_t *face, const std::vector<uint32_t> &glyphOf, bool &clipped) {
    std::unordered_map<uint32_t, std::vector<uint32_t>> charsOfGlyph;
    for (uint32_t i = 0; i < glyphOf.size(); ++i) {
        charsOfGlyph[glyphOf[i]].push_back(i);
    }
    const auto charsOf = [&charsOfGlyph](const std::vector<uint32_t> &glyphs) {
        std::vector<uint32_t> chars;
        for (const uint32_t g : glyphs) {
            const auto found = charsOfGlyph.find(g);
            if (found != charsOfGlyph.end()) {
                chars.insert(chars.end(), found->second.begin(), found->second.end());
            }
        }
        std::sort(chars.begin(), chars.end());
        return chars;
    };
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    clipped = false;
    for (const std::vector<uint32_t> &lookup : gposKernGlyphs(face)) {
        std::vector<uint32_t> chars = charsOf(lookup);
        const auto most = static_cast<size_t>(kMostShapedPairs);
        if (chars.size() * chars.size() + pairs.size() > most) {
            clipped = true;
            const size_t room = most > pairs.size() ? most - pairs.size() : 0;
            size_t keep = 0;
            while ((keep + 1) * (keep + 1) <= room && keep < chars.size()) {
                ++keep;
            }
            chars.resize(keep);
        }
        for (const uint32_t a : chars) {
            for (const uint32_t b : chars) {
                pairs.emplace_back(a, b);
            }
        }
    }
    for (const auto &[left, right] : kernTablePairs(face)) {
        const auto l = charsOfGlyph.find(left);
        const auto r = charsOfGlyph.find(right);
        if (l == charsOfGlyph.end() || r == charsOfGlyph.end()) {
            continue;
        }
        for (const uint32_t a : l->second) {
            for (const uint32_t b : r->second) {
                pairs.emplace_back(a, b);
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The change of advance HarfBuzz gives the pair, in font units; 0 when the two do not stay two
// glyphs of their own (a form a script's shaping requires).
int32_t shapedKerning(hb_font_t *font, hb_buffer_t *buffer, uint32_t first, uint32_t second,
                      uint32_t firstGlyph, uint32_t secondGlyph) {
    const uint32_t text[] = {first, second};
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, text, 2, 0, 2);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    // The atlas holds each code point's own glyph: the features that would put other glyphs
    // in their place (ligatures, contextual forms) are off, as a renderer of the atlas has them.
    static const hb_feature_t kOwnGlyphs[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
    hb_shape(font, buffer, kOwnGlyphs, 5);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &count);
    if (count != 2 || info[0].codepoint != firstGlyph || info[1].codepoint != secondGlyph) {
        return 0;
    }
    const hb_position_t own = hb_font_get_glyph_h_advance(font, firstGlyph) +
                              hb_font_get_glyph_h_advance(font, secondGlyph);
    return position[0].x_advance + position[1].x_advance - own;
}

} // namespace

FontKerning kernPairs(const FontFile &font, const std::vector<uint32_t> &codepoints,
                      int32_t threads) {
    FontKerning kerning = {{}, false};
    hb_blob_t *blob = hb_blob_create(reinterpret_cast<const char *>(font.bytes.data()),
                                     static_cast<unsigned>(font.bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, static_cast<unsigned>(font.faceIndex));
    hb_font_t *hbFont = hb_font_create(face);
    const auto upem = static_cast<int>(hb_face_get_upem(face));
    hb_font_set_scale(hbFont, upem, upem);
    hb_font_make_immutable(hbFont);
    std::vector<uint32_t> glyphOf(codepoints.size(), 0);
    for (size_t i = 0; i < codepoints.size(); ++i) {
        hb_font_get_nominal_glyph(hbFont, codepoints[i], &glyphOf[i]);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> pairs =
        candidatePairs(face, glyphOf, kerning.clipped);
    std::vector<int32_t> amounts(pairs.size(), 0);
    // Chunks of pairs taken in turn; each amount lands in its own place, so any number of
    // threads gives the same list.
    constexpr size_t kChunk = 4096;
    std::atomic<size_t> next{0};
    const auto work = [&]() {
        hb_buffer_t *buffer = hb_buffer_create();
        for (size_t start = next.fetch_add(kChunk); start < pairs.size();
             start = next.fetch_add(kChunk)) {
            const size_t end = std::min(pairs.size(), start + kChunk);
            for (size_t i = start; i < end; ++i) {
                const auto [a, b] = pairs[i];
                amounts[i] = shapedKerning(hbFont, buffer, codepoints[a], codepoints[b], glyphOf[a],
                                           glyphOf[b]);
            }
        }
        hb_buffer_destroy(buffer);
    };
    runOnThreads(static_cast<int32_t>(std::clamp<int64_t>(
                     static_cast<int64_t>(pairs.size() / kChunk) + 1, 1, threads)),
                 work);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (amounts[i] != 0) {
            kerning.pairs.push_back({codepoints[pairs[i].first], codepoints[pairs[i].second],
                                     static_cast<double>(amounts[i]) / upem});
        }
    }
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return kerning;
}

} // namespace sdf
