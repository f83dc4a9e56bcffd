/*
 * Expresses a face's vertical metrics as fractions of its em and supplies its family name.
 */
#include "font_metrics.h"

namespace sdf {

FontMetrics fontMetrics(const FontFace &face) {
    // A double keeps the fractions: 1536 of 2048 units gives 0.75.
    const double em = face.unitsPerEm;
    const FT_Face f = face.face;
    return {f->height / em, f->ascender / em, f->descender / em, f->underline_position / em,
            f->underline_thickness / em};
}

std::string familyName(const FontFace &face) {
    const char *name = face.face->family_name;
    return name != nullptr && *name != '\0' ? name : "font";
}

} // namespace sdf
