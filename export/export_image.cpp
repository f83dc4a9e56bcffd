#include "export_image.h"

#include "bmp_reader.h"
#include "centre_rows.h"
#include "coverage_sink.h"
#include "edge_rows.h"
#include "export_fields.h"
#include "input_warnings.h"
#include "read_image.h"
#include "report.h"
#include "seeding_sink.h"

#include <cstdint>
#include <cstdio>

namespace sdf {

namespace {

// The viewer's field for any image: whole distances between pixel centres, truncated.
int exportCentreDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                          InputWork work) {
    const bool needsExact = options.exact || options.errors != nullptr;
    Seeding seeding = {options.rule, options.corner, needsExact, options.maxPixels, {}};
    Error error = {};
    if (!readImage(input, seedingSink(seeding), readBmpWithModule, error)) {
        return report(input, error);
    }
    ExportFields &fields = seeding.fields;
    const ImageClasses classes = imageClasses(fields);
    warnAboutClasses(input, options, classes, {fields.anyTransparent});
    if (classes == ImageClasses::both && (!options.exact || options.errors != nullptr)) {
        propagateExportFields(fields, work.threads);
    }
    if (classes == ImageClasses::both && needsExact) {
        computeExportExactPlanes(fields, work.threads);
    }
    const DistanceSource source = {&fields.pair, options.exact ? &fields.exact : nullptr, classes};
    GreyLevels levels;
    fillGreyLevels(options.scale, levels);
    const GreyOutput grey = {source, &levels};
    const ErrorMapOutput map = {&fields.pair, &fields.exact, classes, &levels};
    const ProducedOutputs produced = {{greyRows(grey), distanceRows(source), errorMapRows(map)}};
    const int written = writeOutputs(outputs, produced, {options.compression, work.threads});
    if (written != 0 || options.errors == nullptr) {
        return written;
    }
    const ErrorSummary summary = summariseErrors(fields.pair, fields.exact, classes, options.scale);
    if (work.kept != nullptr) {
        *work.kept = {true, summary};
        return 0;
    }
    std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
    printErrorSummary(to, summary);
    return to == stdout ? finishStandardOutput() : 0;
}

// The sub-pixel modes: distances to the outline, at the centres of the output pixels.
int exportEdgeDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                        InputWork work) {
    CoverageSeeding seeding = {options.rule,  options.coverage,  options.corner,
                               options.exact, options.maxPixels, {}};
    Error error = {};
    if (!readImage(input, coverageSink(seeding), readBmpWithModule, error)) {
        return report(input, error);
    }
    CoverageFields &fields = seeding.fields;
    const ImageClasses classes = coverageClasses(fields);
    warnAboutClasses(input, options, classes, {fields.anyTransparent});
    if (classes == ImageClasses::both) {
        warnAboutEdges(input, options, fields);
    }
    if (classes == ImageClasses::both) {
        prepareCoverageFields(fields, work.threads);
    }
    const EdgeOutput edge = {&fields,
                             coveragePlanesOf(fields),
                             classes,
                             options.downsample,
                             {static_cast<double>(options.scale), options.spread}};
    const ProducedOutputs produced = {{edgeGreyRows(edge), edgeDistanceRows(edge), {}}};
    return writeOutputs(outputs, produced, {options.compression, work.threads});
}

} // namespace

int exportImage(const ExportOptions &options, const char *input, Outputs &outputs, InputWork work) {
    return measuresToEdge(options) ? exportEdgeDistances(options, input, outputs, work)
                                   : exportCentreDistances(options, input, outputs, work);
}

} // namespace sdf
