/*
 * Takes one input from reading to written outputs, along one of two routes: distances between
 * pixel centres or distances to an outline. On both, a row sink seeds the fields while the image
 * is read, the classes found decide whether there is anything to compute, and row producers over
 * the fields feed writeOutputs. The fields must therefore stay in place until writeOutputs
 * returns. A failed read or write ends the input with false.
 */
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
#include <utility>

namespace sdf {

namespace {

// The viewer's field for any image: whole distances between pixel centres, truncated.
bool exportSeeded(const ExportOptions &options, const char *input, Outputs &outputs, InputWork work,
                  Seeding &seeding, Failure &failure) {
    const bool needsExact = options.exact || options.errors != nullptr;
    // With --exact alone the propagated vectors are not needed; --errors needs them beside the
    // exact distances, because it compares the two.
    const bool propagates = !options.exact || options.errors != nullptr;
    failure.name = input;
    const bool read = readImage(input, seedingSink(seeding), readBmpWithModule, failure.error);
    // Called after a failed read too, before the early return, and told of the failure through
    // read. A true result means the propagation is already done and must not be repeated below.
    const bool propagated = finishSeeding(seeding, read);
    ExportFields &fields = seeding.fields;
    if (!read) {
        return false;
    }
    const ImageClasses classes = imageClasses(fields);
    warnAboutClasses(input, options, classes, {fields.anyTransparent});
    // An image of one class skips both computations, as it has no pixel of the other class to
    // measure to; the producers are given classes to tell this case.
    if (classes == ImageClasses::both && propagates && !propagated) {
        propagateExportFields(fields, work.threads);
    }
    if (classes == ImageClasses::both && needsExact) {
        computeExportExactPlanes(fields, work.threads);
    }
    // A null second member selects the propagated vectors. With --errors but not --exact, the
    // exact planes are filled yet serve just the map and its summary.
    const DistanceSource source = {&fields.pair, options.exact ? &fields.exact : nullptr, classes};
    GreyLevels levels;
    fillGreyLevels(options.scale, levels);
    const GreyOutput grey = {source, &levels};
    const ErrorMapOutput map = {&fields.pair, &fields.exact, classes, &levels};
    const ProducedOutputs produced = {{greyRows(grey), distanceRows(source), errorMapRows(map)}};
    if (!writeOutputs(outputs, produced, {options.compression, work.threads}, work.png, work.sync,
                      failure)) {
        return false;
    }
    if (options.errors == nullptr) {
        return true;
    }
    const ErrorSummary summary = summariseErrors(fields.pair, fields.exact, classes, options.scale);
    if (work.kept != nullptr) {
        *work.kept = {true, summary};
        return true;
    }
    // The summary line must not end up inside image data that goes to standard output.
    std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
    printErrorSummary(to, summary);
    return to != stdout || finishStandardOutput(failure);
}

// exportSeeded with the fields the worker keeps, when it keeps them.
bool exportCentreDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                           InputWork work, Failure &failure) {
    const bool needsExact = options.exact || options.errors != nullptr;
    Seeding seeding = {
        options.rule, options.corner, needsExact, options.maxPixels, work.threads, {}, {}};
    // The exact distances may take the vectors' memory, except when the error map still has to
    // compare both.
    seeding.exactOverFields = options.errors == nullptr;
    // The reader, and a thread for each field's propagation behind it.
    seeding.follow = (!options.exact || options.errors != nullptr) && work.threads >= 3;
    if (work.fields != nullptr) {
        seeding.fields = std::move(*work.fields);
    }
    const bool exported = exportSeeded(options, input, outputs, work, seeding, failure);
    // The fields go back to the worker after a failure too, ready for its next input.
    if (work.fields != nullptr) {
        *work.fields = std::move(seeding.fields);
    } else {
        freeExportFields(seeding.fields, work.threads);
    }
    return exported;
}

// The sub-pixel modes: distances to the outline, at the centres of the output pixels.
bool exportEdgeDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                         InputWork work, Failure &failure) {
    CoverageSeeding seeding = {options.rule,  options.coverage,  options.corner,
                               options.exact, options.maxPixels, {}};
    failure.name = input;
    if (!readImage(input, coverageSink(seeding), readBmpWithModule, failure.error)) {
        return false;
    }
    CoverageFields &fields = seeding.fields;
    const ImageClasses classes = coverageClasses(fields);
    warnAboutClasses(input, options, classes, {fields.anyTransparent});
    if (classes == ImageClasses::both) {
        warnAboutEdges(input, options, fields);
        prepareCoverageFields(fields, work.threads);
    }
    const EdgeOutput edge = {coveragePlanesOf(fields.field),
                             classes,
                             options.downsample,
                             {static_cast<double>(options.scale), options.spread}};
    // The map's place stays empty because checkCombination refuses --errors in the sub-pixel
    // modes.
    const ProducedOutputs produced = {{edgeGreyRows(edge), edgeDistanceRows(edge), {}}};
    // The result is held so that the fields are freed after a failed write as well.
    const bool written = writeOutputs(outputs, produced, {options.compression, work.threads},
                                      work.png, work.sync, failure);
    freeCoverageFields(fields, work.threads);
    return written;
}

} // namespace

// --exact by itself does not lead to the outline route; --coverage, --spread or a --downsample
// above 1 does.
bool exportImage(const ExportOptions &options, const char *input, Outputs &outputs, InputWork work,
                 Failure &failure) {
    return measuresToEdge(options) ? exportEdgeDistances(options, input, outputs, work, failure)
                                   : exportCentreDistances(options, input, outputs, work, failure);
}

} // namespace sdf
