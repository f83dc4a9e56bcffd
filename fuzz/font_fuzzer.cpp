// libFuzzer target: the bytes of a font through sdf-atlas's building: FreeType's checks of the
// face, the glyphs of a small charset (their outlines, boxes, rasters and fields), the packing,
// HarfBuzz's kerning among them and the JSON description, at a small size so that each input
// stays fast.
#include "atlas_build.h"
#include "atlas_json.h"
#include "font_face.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<sdf::FontFile> fonts(1);
    sdf::Error why = {};
    if (!sdf::fontFromBytes("fuzz", std::vector<uint8_t>(data, data + size), 0, fonts[0], why)) {
        return 0;
    }
    sdf::AtlasRequest request = {};
    request.fonts = &fonts;
    for (uint32_t p = 0x20; p < 0x7F; p += 3) {
        request.codePoints.push_back(p);
    }
    request.codePoints.push_back(0x4E00);
    request.size = 8;
    request.spread = 2;
    request.mostPageSide = 64;
    request.shrinkLastPage = true;
    request.oversample = 3;
    request.yOrigin = sdf::YOrigin::bottom;
    request.kerning = true;
    request.threads = 1;
    request.pageStem = "fuzz";
    sdf::BuiltAtlas atlas;
    sdf::BuildFailure failure = {};
    if (sdf::buildAtlas(request, atlas, failure)) {
        std::FILE *sink = std::fopen("/dev/null", "w");
        if (sink != nullptr) {
            sdf::writeAtlasJson(sink, atlas.description, why);
            std::fclose(sink);
        }
    }
    return 0;
}
