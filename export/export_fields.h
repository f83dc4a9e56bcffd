// The exporter's two vector fields of the image's size, and their propagation.
#pragma once

#include "error_text.h"
#include "field_pair.h"

#include <cstdint>

/// The seeded (later propagated) pair, and how many of its pixels are bright, counted while
/// seeding so that an image of one class is known.
struct ExportFields {
    FieldPair pair;
    int64_t brightPixels;
};

/// What the image holds: both classes, or only one of them.
enum class ImageClasses { both, allBright, allDark };

/// Which classes the seeded fields hold.
inline ImageClasses imageClasses(const ExportFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.pair.width) * fields.pair.height;
    return fields.brightPixels == pixels ? ImageClasses::allBright
           : fields.brightPixels == 0    ? ImageClasses::allDark
                                         : ImageClasses::both;
}

/// Propagates both fields with the core's propagation, dark then bright as the viewer does.
/// Only for an image with both classes: a field without seeds stays far.
bool propagateExportFields(FieldPair &pair, Error &error);
