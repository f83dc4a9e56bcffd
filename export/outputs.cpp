/*
 * Carries the outputs of one input through their stages: identify, check names, begin, write,
 * finish and rename. Each stage handles all outputs asked for before the next begins, which is
 * what lets a failure before the first rename leave every existing file alone. The arrays in
 * Outputs share one index, and a null path means that the output is skipped. identifyOutputs has
 * to run first, since checkNames and writeOutputs both read the names it fills in.
 */
#include "outputs.h"

#include "report.h"
#include "write_pfm.h"
#include "write_png.h"

#include <cerrno>

namespace sdf {

namespace {

// Leaves every existing output as it was; failure.error already says why name failed.
bool abandonAll(Outputs &outputs, const char *name, Failure &failure) {
    // The loop covers every slot, so abandonReplacement is also called for outputs not asked for,
    // not yet begun or, after a failed rename, already in place.
    for (Replacement &r : outputs.replacements) {
        abandonReplacement(r);
    }
    failure.name = name;
    return false;
}

} // namespace

void identifyOutputs(Outputs &outputs, OutputLookups (&lookups)[kOutputCount]) {
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr) {
            outputs.names[i] = identifyOutputWith(outputs.paths[i], lookups[i]);
        }
    }
}

void identifyOutputs(Outputs &outputs, bool standardOutputOpen) {
    OutputLookups lookups[kOutputCount];
    // With a single input there is nothing to share, so each kind starts with fresh lookups and
    // the other overload does the rest.
    for (OutputLookups &kind : lookups) {
        kind = beginOutputLookups(standardOutputOpen);
    }
    identifyOutputs(outputs, lookups);
}

bool checkNames(const char *input, const Outputs &outputs, Failure &failure) {
    return checkNames(identifyInput(input), outputs, failure);
}

bool checkNames(const InputIdentity &input, const Outputs &outputs, Failure &failure) {
    for (int i = 0; i < kOutputCount; ++i) {
        const OutputName &name = outputs.names[i];
        // Standard output replaces no file, so the directory tests do not apply to it. It still
        // takes part in the conflict search below.
        if (outputs.paths[i] == nullptr || name.standardOutput) {
            continue;
        }
        if (name.directory) {
            failure.name = outputs.paths[i];
            return fail(failure.error, "is a directory; refusing to replace it");
        }
        // Only a directory that is known to be missing is refused here. A lookup that failed for
        // another reason, such as a denied permission, passes this test.
        if (!name.exists && !name.directoryFound && name.directoryErrno == ENOENT) {
            failure.name = outputs.paths[i];
            return fail(failure.error, "its directory does not exist");
        }
    }
    OutputConflict conflict = {};
    if (!findOutputConflict(input, outputs.paths, outputs.names, kOutputCount, conflict)) {
        return true;
    }
    failure.name = outputs.paths[conflict.output];
    // A negative other stands for the input; otherwise it is the index of the second output. An
    // error map at the path of the distances has output kErrors and other kDistances, and gets the
    // last wording.
    return fail(failure.error, "%s",
                conflict.other < 0         ? "is the input file; refusing to replace it"
                : conflict.other == kImage ? "is the same file as the output"
                                           : "is the same file as the distances");
}

bool writesStandardOutput(const Outputs &outputs) {
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr && outputs.names[i].standardOutput) {
            return true;
        }
    }
    return false;
}

bool writeOutputs(Outputs &outputs, const ProducedOutputs &produced, const PngEncoding &encoding,
                  PngWorkspace *png, OutputSync sync, Failure &failure) {
    Error &error = failure.error;
    // All replacements are begun before any row is produced, so an output that cannot be created
    // fails the run before the work of writing another.
    for (int i = 0; i < kOutputCount; ++i) {
        // Standard output by any name is written as "-", never replaced through a link.
        if (outputs.paths[i] != nullptr &&
            !beginReplacement(outputs.names[i].standardOutput ? "-" : outputs.paths[i],
                              outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], failure);
        }
    }
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] == nullptr) {
            continue;
        }
        std::FILE *file = outputs.replacements[i].file;
        const bool written = i == kDistances
                                 ? writePfm(file, produced.rows[i], error)
                                 : writePng(file, produced.rows[i], encoding, png, error);
        if (!written) {
            return abandonAll(outputs, outputs.paths[i], failure);
        }
    }
    // Errors that show only when a file is synced or closed, such as a full disk, still come
    // before any rename, so all outputs can be abandoned together.
    for (int i = 0; i < kOutputCount; ++i) {
        Replacement &replacement = outputs.replacements[i];
        if (outputs.paths[i] != nullptr &&
            !(sync == OutputSync::each ? finishReplacement(replacement, error)
                                       : closeReplacement(replacement, error))) {
            return abandonAll(outputs, outputs.paths[i], failure);
        }
    }
    // With deferred, success means that the replacements are complete but not in place. The caller
    // must then end with renameOutputs, or with abandonOutputs if it gives up.
    return sync == OutputSync::deferred || renameOutputs(outputs, failure);
}

bool renameOutputs(Outputs &outputs, Failure &failure) {
    Error &error = failure.error;
    // Every output can still be replaced, or none is: a rename that then fails all the same
    // (the disk, or another process, between the check and the rename) leaves the outputs
    // renamed before it new and the others as they were.
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr && !checkReplaceable(outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], failure);
        }
    }
    // Counting down renames the error map, then the distances, then the image. Whoever sees a new
    // image can therefore rely on the others being there already.
    for (int i = kOutputCount - 1; i >= kImage; --i) {
        if (outputs.paths[i] != nullptr && !renameIntoPlace(outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], failure);
        }
    }
    return true;
}

bool abandonOutputs(Outputs &outputs, const Error &error, Failure &failure) {
    // abandonAll sets only the name, so the reason has to be stored first.
    failure.error = error;
    return abandonAll(outputs, outputs.paths[kImage], failure);
}

} // namespace sdf
