#include "export_fields.h"

#include "image_limits.h"
#include "propagate_seeds.h"

#include <cstdio>
#include <new>

bool allocateExportFields(int32_t imageWidth, int32_t imageHeight, bool corner,
                          ExportFields &fields, FieldsError &error) {
    if (imageWidth > kMaximumSide || imageHeight > kMaximumSide) {
        std::snprintf(error.text, sizeof error.text, "%dx%d pixels, at most %dx%d are accepted",
                      imageWidth, imageHeight, kMaximumSide, kMaximumSide);
        return false;
    }
    if (corner && (imageWidth < kFieldSize || imageHeight < kFieldSize)) {
        std::snprintf(error.text, sizeof error.text, "%dx%d pixels, needs at least %dx%d",
                      imageWidth, imageHeight, kFieldSize, kFieldSize);
        return false;
    }
    fields.width = corner ? kFieldSize : imageWidth;
    fields.height = corner ? kFieldSize : imageHeight;
    fields.brightPixels = 0;
    const std::size_t cells =
        static_cast<std::size_t>(fields.width) * static_cast<std::size_t>(fields.height);
    fields.bright.reset(new (std::nothrow) SeedVector[cells]);
    fields.dark.reset(new (std::nothrow) SeedVector[cells]);
    if (!fields.bright || !fields.dark) {
        fields.bright.reset();
        fields.dark.reset();
        std::snprintf(error.text, sizeof error.text,
                      "not enough memory for the fields of %dx%d pixels (%zu bytes)", fields.width,
                      fields.height, 2 * cells * sizeof(SeedVector));
        return false;
    }
    return true;
}

void seedFieldRow(ExportFields &fields, int32_t y, const uint8_t *rgba, PixelRule rule) {
    const SeedVector far = farVectorFor(fields.width, fields.height);
    SeedVector *bright = &fields.bright[static_cast<std::size_t>(y) * fields.width];
    SeedVector *dark = &fields.dark[static_cast<std::size_t>(y) * fields.width];
    int64_t brightPixels = 0;
    for (int32_t x = 0; x < fields.width; ++x) {
        const bool isBright =
            channelValue(rgba + 4 * static_cast<std::size_t>(x), rule.channel) >= rule.threshold;
        bright[x] = isBright ? kSeedVector : far;
        dark[x] = isBright ? far : kSeedVector;
        brightPixels += isBright ? 1 : 0;
    }
    fields.brightPixels += brightPixels;
}

bool propagateExportFields(ExportFields &fields, FieldsError &error) {
    const std::size_t rowsSize = propagationRowsSize(fields.width);
    const std::unique_ptr<std::byte[]> rows(new (std::nothrow) std::byte[rowsSize]);
    if (!rows) {
        std::snprintf(error.text, sizeof error.text,
                      "not enough memory for the propagation's rows (%zu bytes)", rowsSize);
        return false;
    }
    propagateSeeds(viewOf(fields, fields.dark), rows.get());
    propagateSeeds(viewOf(fields, fields.bright), rows.get());
    return true;
}
