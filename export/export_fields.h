// What the exporter computes an image's distances in: the two vector fields of the image's
// size, the exact planes when asked for, and the working rows, all allocated at once before the
// long work starts, so that a run that cannot fit fails at once.
#pragma once

#include "error_text.h"
#include "exact_planes.h"
#include "field_pair.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// The seeded (later propagated) pair, how many of its pixels are bright (counted while
/// seeding, so that an image of one class is known), the exact planes (empty unless asked for)
/// and the working rows of the propagation and of the exact transform.
struct ExportFields {
    FieldPair pair;
    int64_t brightPixels;
    ExactPlanes exact;
    std::unique_ptr<std::byte[]> workRows;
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

/// The bytes allocateExportFields takes for width x height cells: 16 per cell for the fields,
/// 8 more with the exact planes, and the working rows.
std::size_t exportFieldsSize(int32_t width, int32_t height, bool withExact);

/// Allocates everything for width x height cells, the exact planes only withExact; nothing is
/// seeded yet. On failure nothing is kept and error gives the bytes that did not fit.
bool allocateExportFields(int32_t width, int32_t height, bool withExact, ExportFields &fields,
                          Error &error);

/// Propagates both fields with the core's propagation, dark then bright as the viewer does.
/// Only for an image with both classes: a field without seeds stays far.
void propagateExportFields(ExportFields &fields);

/// Fills the exact planes from the seeds (allocated withExact). Only for an image with both
/// classes.
void computeExportExactPlanes(ExportFields &fields);
