// The exporter's two vector fields of the image's size, seeded row by row from decoded pixels.
#pragma once

#include "export_options.h"
#include "field_view.h"
#include "vector_field.h"

#include <cstdint>
#include <memory>

/// Seeded at the bright pixels (bright) and at the dark pixels (dark); after propagation each
/// cell holds the offset to the nearest pixel of that class.
struct ExportFields {
    int32_t width;
    int32_t height;
    std::unique_ptr<SeedVector[]> bright;
    std::unique_ptr<SeedVector[]> dark;
    int64_t brightPixels; // counted while seeding, so that a one-class image is known
};

/// Why the fields could not be made, without the file name.
struct FieldsError {
    char text[256];
};

/// Checks an image of width x height against the size limit (and, for the corner, the viewer's
/// minimum of 256x256) and allocates fields of the image's size or the corner's; nothing is
/// seeded yet.
bool allocateExportFields(int32_t imageWidth, int32_t imageHeight, bool corner,
                          ExportFields &fields, FieldsError &error);

/// The value of the channel in one 8-bit RGBA pixel; luma rounded as (299 R + 587 G + 114 B) /
/// 1000.
inline int32_t channelValue(const uint8_t *rgba, Channel channel) {
    switch (channel) {
    case Channel::alpha:
        return rgba[3];
    case Channel::luma:
        return (299 * rgba[0] + 587 * rgba[1] + 114 * rgba[2] + 500) / 1000;
    default:
        return rgba[1];
    }
}

/// Seeds row y of both fields from the first fields.width pixels of an 8-bit RGBA row.
void seedFieldRow(ExportFields &fields, int32_t y, const uint8_t *rgba, PixelRule rule);

/// A field as a view for the propagation.
inline FieldView viewOf(const ExportFields &fields, const std::unique_ptr<SeedVector[]> &cells) {
    return {cells.get(), fields.width, fields.height};
}

/// The cell (x, y) of one of the fields.
inline SeedVector exportCell(const ExportFields &fields, const std::unique_ptr<SeedVector[]> &cells,
                             int32_t x, int32_t y) {
    return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(fields.width) +
                 static_cast<std::size_t>(x)];
}

/// Propagates both fields with the core's propagation, dark then bright as the viewer does.
/// Only for an image with both classes: a field without seeds stays far.
bool propagateExportFields(ExportFields &fields, FieldsError &error);
