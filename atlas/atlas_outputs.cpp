/*
 * Lists, checks and writes the files of a built atlas so that they appear together. namedOutputs
 * gives the files named on the command line, addPageOutputs appends the pages once the atlas is
 * built, and checkOutputs refuses clashes before anything is opened. writeAtlasOutputs then takes
 * all files through one step before starting the next: open, write, finish, rename. Functions that
 * return int give an exit status, 0 or 1, after reporting the failure.
 */
#include "atlas_outputs.h"

#include "atlas_json.h"
#include "atlas_preview.h"
#include "bmfont_binary.h"
#include "bmfont_text.h"
#include "bmfont_xml.h"
#include "glyph_csv.h"
#include "replace_file.h"
#include "write_png.h"

#include <cstdio>
#include <cstring>

namespace sdf {

namespace {

// The PNG writer's row callback. context is the PagePixels itself, so the page must stay alive
// during writePng; rows are one byte a pixel with no padding.
void fillPageRow(const void *context, int32_t y, void *row) {
    const auto *page = static_cast<const PagePixels *>(context);
    std::memcpy(row, page->grey.data() + static_cast<size_t>(y) * page->width,
                static_cast<size_t>(page->width));
}

// Gives up every replacement in the list, then reports the one failure; callers return its result
// as the exit status.
int abandonAll(std::vector<Replacement> &replacements, const std::string &name, const Error &why) {
    for (Replacement &r : replacements) {
        abandonReplacement(r);
    }
    return reportFailure(name, why);
}

bool writeOne(const AtlasOutput &output, const AtlasOptions &options, const BuiltAtlas &atlas,
              std::FILE *file, int32_t threads, Error &why) {
    const AtlasDescription &d = atlas.description;
    const PngEncoding encoding = {PngCompression::fast, threads};
    switch (output.kind) {
    case OutputKind::json:
        return writeAtlasJson(file, d, why);
    case OutputKind::page: {
        const PagePixels &page = atlas.pages[static_cast<size_t>(output.page)];
        return writePng(file, {page.width, page.height, PixelFormat::grey8, fillPageRow, &page},
                        encoding, why);
    }
    case OutputKind::fnt:
        return writeBmfontText(file, d, why);
    case OutputKind::fntXml:
        return writeBmfontXml(file, d, why);
    case OutputKind::fntBinary:
        return writeBmfontBinary(file, d, why);
    case OutputKind::csv:
        return writeGlyphCsv(file, d, why);
    case OutputKind::preview: {
        PreviewImage image = {};
        const std::string text =
            options.previewText != nullptr ? options.previewText : kDefaultPreviewText;
        return renderPreview(d, atlas.pages, text, image, why) &&
               writePng(file, previewRows(image), encoding, why);
    }
    }
    // Reached only if kind holds none of the listed values; why is then left as it was.
    return false;
}

} // namespace

int reportFailure(const std::string &name, const Error &why) {
    std::fprintf(stderr, "sdf-atlas: %s: %s\n", name.c_str(), why.text);
    return 1;
}

// Cuts off the five characters of ".json" and keeps the directory: "out/font.json" becomes
// "out/font". The name must already have passed the parser's extension check.
std::string pageStemPath(const char *output) {
    const std::string path = output;
    return path.substr(0, path.size() - 5);
}

std::vector<AtlasOutput> namedOutputs(const AtlasOptions &options, bool standardOutputOpen) {
    const struct {
        OutputKind kind;
        // JSON stays first, as writeAtlasOutputs renames in reverse and counts on it. The page
        // index of these outputs is -1, since only OutputKind::page uses it.
        const char *path;
    } named[] = {{OutputKind::json, options.output},   {OutputKind::fnt, options.fnt},
                 {OutputKind::fntXml, options.fntXml}, {OutputKind::fntBinary, options.fntBinary},
                 {OutputKind::csv, options.csv},       {OutputKind::preview, options.preview}};
    std::vector<AtlasOutput> outputs;
    for (const auto &n : named) {
        if (n.path != nullptr) {
            outputs.push_back({n.kind, n.path, -1, identifyOutput(n.path, standardOutputOpen)});
        }
    }
    return outputs;
}

void addPageOutputs(const AtlasOptions &options, const BuiltAtlas &atlas, bool standardOutputOpen,
                    std::vector<AtlasOutput> &outputs) {
    const std::string stem = pageStemPath(options.output);
    const size_t slash = stem.rfind('/');
    // The description holds bare file names, so the directory of OUTPUT is put in front:
    // "out/font.json" and "font-0.png" give "out/font-0.png". Without a slash the name is used as
    // it is.
    const std::string directory = slash == std::string::npos ? "" : stem.substr(0, slash + 1);
    for (size_t p = 0; p < atlas.description.pages.size(); ++p) {
        const std::string path = directory + atlas.description.pages[p].fileName;
        outputs.push_back({OutputKind::page, path, static_cast<int32_t>(p),
                           identifyOutput(path.c_str(), standardOutputOpen)});
    }
}

int checkOutputs(const std::vector<AtlasOutput> &outputs, const std::vector<FontFile> &fonts) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        Error why = {};
        for (const FontFile &font : fonts) {
            if (replacesInput(font.path.c_str(), outputs[i].name)) {
                fail(why, "is the font %s; refusing to replace it", font.path.c_str());
                return reportFailure(outputs[i].path, why);
            }
        }
        // Comparing only with earlier outputs meets each pair once, and the later of the two is
        // the one reported.
        for (size_t j = 0; j < i; ++j) {
            if (sameOutput(outputs[i].name, outputs[j].name)) {
                fail(why, "is the same file as %s", outputs[j].path.c_str());
                return reportFailure(outputs[i].path, why);
            }
        }
    }
    return 0;
}

int writeAtlasOutputs(const AtlasOptions &options, const BuiltAtlas &atlas,
                      const std::vector<AtlasOutput> &outputs, int32_t threads) {
    std::vector<Replacement> replacements(outputs.size(), Replacement{});
    Error why = {};
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Standard output by any name is written as "-", never replaced through a link.
        const char *path = outputs[i].name.standardOutput ? "-" : outputs[i].path.c_str();
        if (!beginReplacement(path, replacements[i], why)) {
            // Entry i was not begun, so it is dropped and only the ones before it are abandoned.
            replacements.resize(i);
            return abandonAll(replacements, outputs[i].path, why);
        }
    }
    // Writing starts only when every file has been opened, so a destination that cannot be opened
    // is reported before any encoding is done.
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!writeOne(outputs[i], options, atlas, replacements[i].file, threads, why)) {
            return abandonAll(replacements, outputs[i].path, why);
        }
    }
    // All files are finished before the first rename, so a failure up to here leaves the existing
    // files in place.
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!finishReplacement(replacements[i], why)) {
            return abandonAll(replacements, outputs[i].path, why);
        }
    }
    // The JSON, first of the outputs, is renamed last: once it is in place, its pages are.
    for (size_t i = outputs.size(); i-- > 0;) {
        if (!renameIntoPlace(replacements[i], why)) {
            return abandonAll(replacements, outputs[i].path, why);
        }
    }
    return 0;
}

} // namespace sdf
