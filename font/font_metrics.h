// What a face says about lines of text and itself: vertical metrics in em and its family name.
#pragma once

#include "font_face.h"

#include <string>

namespace sdf {

/// Vertical metrics in em, y up from the baseline.
struct FontMetrics {
    double lineHeight;
    double ascender;
    double descender;
    double underlineY;
    double underlineThickness;
};

/// The face's metrics: its horizontal header's (or OS/2's, as FreeType chooses) ascender,
/// descender and line height, and its underline's position and thickness.
FontMetrics fontMetrics(const FontFace &face);

/// The family name ("DejaVu Sans"), or "font" when the face has none.
std::string familyName(const FontFace &face);

} // namespace sdf
