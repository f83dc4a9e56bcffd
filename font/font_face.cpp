/*
 * Reads a font file whole into memory, checks it by opening it once with FreeType, and opens it
 * again whenever a face is needed. readFontFile hands the bytes to fontFromBytes, whose trial face
 * is closed before it returns, so a FontFile keeps only bytes. openFace then makes a fresh library
 * and face over those bytes, and closeFace ends both. When openWithLibrary fails it has already
 * undone its own work, so its callers have nothing to close.
 */
#include "font_face.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdf {

namespace {

// Opens the face with a library of its own.
FT_Error openWithLibrary(const FontFile &font, FontFace &face) {
    face = {};
    FT_Error error = FT_Init_FreeType(&face.library);
    if (error != 0) {
        face.library = nullptr;
        return error;
    }
    // FreeType does not copy the bytes: font.bytes must stay in place and unchanged until the face
    // is closed.
    error = FT_New_Memory_Face(face.library, font.bytes.data(),
                               static_cast<FT_Long>(font.bytes.size()), font.faceIndex, &face.face);
    if (error != 0) {
        face.face = nullptr;
        FT_Done_FreeType(face.library);
        face.library = nullptr;
        return error;
    }
    face.unitsPerEm = face.face->units_per_EM;
    return 0;
}

bool readAll(const char *path, std::vector<uint8_t> &bytes, Error &problem) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return fail(problem, "%s", std::strerror(errno));
    }
    struct stat status = {};
    // On Linux fopen opens a directory for reading without complaint, so it is caught here rather
    // than by a failing read.
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return fail(problem, "%s", S_ISDIR(status.st_mode) ? "is a directory" : "cannot be read");
    }
    bytes.clear();
    uint8_t chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before the chunk is added, so bytes never grows past the limit; a file of
        // exactly 256 MiB still passes.
        if (static_cast<int64_t>(bytes.size() + got) > kMostFontBytes) {
            std::fclose(file);
            return fail(problem, "larger than %lld MiB: not read",
                        static_cast<long long>(kMostFontBytes >> 20));
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        return fail(problem, "%s", std::strerror(reason));
    }
    if (bytes.empty()) {
        return fail(problem, "is empty, not a font");
    }
    return true;
}

} // namespace

const char *freetypeErrorText(FT_Error error) {
    switch (error) {
    case FT_Err_Unknown_File_Format:
        return "not a font FreeType reads (TrueType, OpenType, a collection)";
    case FT_Err_Invalid_File_Format:
    case FT_Err_Invalid_Table:
    case FT_Err_Table_Missing:
        return "a broken font file";
    case FT_Err_Invalid_Argument:
        return "an invalid face index";
    case FT_Err_Out_Of_Memory:
        return "out of memory";
    case FT_Err_Invalid_Composite:
        return "a broken composite glyph";
    case FT_Err_Invalid_Outline:
        return "a broken outline";
    case FT_Err_Too_Many_Hints:
    case FT_Err_Invalid_Opcode:
        return "a broken glyph program";
    default: {
        const char *text = FT_Error_String(error);
        return text != nullptr ? text : "FreeType refuses it";
    }
    }
}

bool readFontFile(const char *path, int32_t faceIndex, FontFile &font, Error &problem) {
    std::vector<uint8_t> bytes;
    return readAll(path, bytes, problem) &&
           fontFromBytes(path, std::move(bytes), faceIndex, font, problem);
}

bool fontFromBytes(const char *path, std::vector<uint8_t> bytes, int32_t faceIndex, FontFile &font,
                   Error &problem) {
    // font is replaced before the checks, so after a failure it holds the refused bytes.
    font = {path, std::move(bytes), faceIndex};
    if (font.bytes.empty()) {
        return fail(problem, "is empty, not a font");
    }
    FontFace face = {};
    FT_Error error = openWithLibrary(font, face);
    if (error != 0) {
        // A face index beyond a collection's faces: say how many there are.
        FontFace first = {};
        // Face 0 is opened only to read the face count: index 5 in a collection of two gives "has
        // 2 faces: no face 5". If face 0 does not open either, the first error is reported.
        const FontFile firstFace = {path, font.bytes, 0};
        if (faceIndex > 0 && openWithLibrary(firstFace, first) == 0) {
            const long faces = first.face->num_faces;
            closeFace(first);
            return fail(problem, "has %ld face%s: no face %d", faces, faces == 1 ? "" : "s",
                        faceIndex);
        }
        return fail(problem, "%s", freetypeErrorText(error));
    }
    // unitsPerEm must be above 0 because the metrics and the raster scale divide by it.
    const bool scalable = FT_IS_SCALABLE(face.face) && face.unitsPerEm > 0;
    closeFace(face);
    if (!scalable) {
        return fail(problem, "has no outlines (a bitmap font): not usable for distance fields");
    }
    return true;
}

bool openFace(const FontFile &font, FontFace &face, Error &problem) {
    const FT_Error error = openWithLibrary(font, face);
    if (error != 0) {
        return fail(problem, "%s", freetypeErrorText(error));
    }
    return true;
}

void closeFace(FontFace &face) {
    if (face.face != nullptr) {
        FT_Done_Face(face.face);
    }
    if (face.library != nullptr) {
        FT_Done_FreeType(face.library);
    }
    // Null handles make a second closeFace on the same face harmless.
    face = {};
}

} // namespace sdf
