// A picture of a text drawn from an atlas's pages the way a shader draws it: what a user looks
// at before trusting an atlas.
#pragma once

#include "atlas_description.h"
#include "error_text.h"
#include "image_rows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// A pangram with kerned pairs (AV, AT, Wa, To, Yo), the preview's text when none is given.
extern const char *const kDefaultPreviewText;

/// The picture: width x height RGB pixels, row by row from the top.
struct PreviewImage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> rgb;
};

/// Draws textUtf8 twice, at the atlas's size and at three times it, each wrapped at spaces to
/// lines of at most 1200 pixels, white with a dark outline on a grey-blue ground. Each pixel
/// samples the glyph's page bilinearly at its centre, decodes the distance and cuts it at the
/// edge with one screen pixel of smoothing (the smoothing's width in grey levels follows the
/// spread and the drawing scale), and the outline with a second cut half the spread outside.
/// Pens move by the advances and the kerning, glyphs sit at their plane bounds from the pen on
/// the baseline, lines are the font's line height apart; a word longer than a line is broken
/// between glyphs. Code points the atlas lacks, and bytes that are not UTF-8, are skipped; when
/// nothing of the text is left, the atlas's first 100 glyphs with ink are drawn instead. Fails
/// for pages that do not match the description, or a picture past 8192 pixels a side.
bool renderPreview(const AtlasDescription &atlas, const std::vector<PagePixels> &pages,
                   const std::string &textUtf8, PreviewImage &out, Error &error);

/// The picture as rows for a PNG writer; preview must outlive them.
ImageRows previewRows(const PreviewImage &preview);

} // namespace sdf
