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

namespace sdf {

/// Where the exact planes go: none; beside the fields, for --errors, which compares the two; or
/// over the fields' own cells, for --exact alone, which reads the fields only as seeds. Planes
/// go over packed fields only (4 bytes a cell, as a squared distance); beside the larger ones.
enum class ExactPlaneRoom { none, besideFields, overFields };

/// The seeded (later propagated) pair, how many of its pixels are bright (counted while
/// seeding, so that an image of one class is known), the exact planes (empty unless asked for)
/// and the working rows of the propagation and of the exact transform: one set for the dark
/// field, one for the bright, so that both can be worked on at once. With the planes over the
/// fields, computeExportExactPlanes moves the fields' cells into the planes and the pair keeps
/// only its size.
struct ExportFields {
    FieldPair pair;
    int64_t brightPixels = 0;
    ExactPlanes exact;
    LargeArray<std::byte> darkWorkRows;
    LargeArray<std::byte> brightWorkRows;
    bool anyTransparent = false;  // a pixel was read with alpha below 255
    bool exactOverFields = false; // the planes are to be written over the fields' cells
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

/// Allocates everything for width x height cells, the exact planes where room says; nothing is
/// seeded yet. Blocks that fields holds from an image before are kept where they are large
/// enough, so that a batch worker that hands the same fields from input to input reuses its
/// pages. On failure nothing is kept and error gives the bytes that did not fit.
bool allocateExportFields(int32_t width, int32_t height, ExactPlaneRoom room, ExportFields &fields,
                          Error &error);

/// Propagates both fields with the core's propagation, each as the viewer does; with threads 2
/// or more the two at once (each field is its own work: the result is the same). Only for an
/// image with both classes: a field without seeds stays far.
void propagateExportFields(ExportFields &fields, int32_t threads);

/// Fills the exact planes from the seeds with the exact transform, the two at once with threads
/// 2 or more. The fields are only read, so they may be seeded or already propagated
/// (propagation leaves {0, 0} exactly at the seeds), but not being propagated at the same time;
/// with the planes over the fields, the fields are then gone. Only for an image with both
/// classes.
void computeExportExactPlanes(ExportFields &fields, int32_t threads);

/// Gives the pages of the fields' and planes' large blocks back to the system on up to threads
/// threads (releasePages); the blocks stay allocated, their values zero.
void releaseExportFieldPages(const ExportFields &fields, int32_t threads);

/// Frees everything fields holds, its pages given back first by releaseExportFieldPages, so that
/// the freeing itself is cheap.
void freeExportFields(ExportFields &fields, int32_t threads);

} // namespace sdf
