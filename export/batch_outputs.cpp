#include "batch_outputs.h"

#include "report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <unordered_map>

namespace sdf {

namespace {

// The last name of path without its extension: "glyphs/a.png" gives "a", ".a" gives ".a".
std::string stemOf(const char *path) {
    std::string name(path);
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    const std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// Whether the outputs can go into path; when they cannot, the batch fails with one line, not
// one per input.
bool isDirectory(const char *path, Failure &failure) {
    struct stat status = {};
    if (stat(path, &status) != 0) {
        return failWithErrno(failure, path);
    }
    if (!S_ISDIR(status.st_mode)) {
        failure.name = path;
        return fail(failure.error, "not a directory, where the outputs were to go");
    }
    return true;
}

// Makes path and every missing directory above it, as mkdir -p does, then checks it as
// isDirectory does. A component that exists is left as it is, whatever it is; mkdir never
// follows a last component that is a link, and a link above it is followed as any path is.
bool makeDirectory(const char *path, Failure &failure) {
    const std::string whole(path);
    for (std::string::size_type end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
        const std::string part = whole.substr(0, end);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 &&
            errno != EEXIST) {
            // A component that is not a directory or cannot be made: isDirectory says which.
            break;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return isDirectory(path, failure);
}

const char *const kKindNames[kOutputCount] = {"output", "distances", "error map"};

// Who writes an output: the input's index and the kind of output.
struct Writer {
    std::size_t input;
    int kind;
};

// Refuses every input with an output another input writes too (the later one), one line each.
void refuseSharedOutputs(const ExportOptions &options, BatchOutputs &batch,
                         const std::vector<InputIdentity> &inputs,
                         std::unordered_map<std::string, Writer> &writers) {
    for (std::size_t k = 0; k < batch.all.size(); ++k) {
        const Outputs &outputs = batch.all[k];
        Failure failure = {};
        if (!checkNames(inputs[k], outputs, failure)) {
            report(failure);
            batch.refused[k] = 1;
            continue;
        }
        for (int i = 0; i < kOutputCount; ++i) {
            if (outputs.paths[i] == nullptr) {
                continue;
            }
            const std::string key = outputKey(outputs.names[i]);
            if (key.empty()) {
                continue;
            }
            const auto found = writers.emplace(key, Writer{k, i});
            if (!found.second && found.first->second.input != k && batch.refused[k] == 0) {
                const Writer &earlier = found.first->second;
                failure.name = options.inputs[k];
                fail(failure.error, "its %s %s is also the %s of %s", kKindNames[i],
                     outputs.paths[i], kKindNames[earlier.kind], options.inputs[earlier.input]);
                report(failure);
                batch.refused[k] = 1;
            }
        }
    }
}

// Refuses every input that another input's output would replace, and that other input.
void refuseInputsWritten(const ExportOptions &options, BatchOutputs &batch,
                         const std::vector<InputIdentity> &inputs,
                         const std::unordered_map<std::string, Writer> &writers) {
    for (std::size_t k = 0; k < batch.all.size(); ++k) {
        const std::string key = inputKey(inputs[k]);
        const auto found = key.empty() ? writers.end() : writers.find(key);
        if (found == writers.end() || found->second.input == k) {
            continue; // an input that is its own output is checkNames' to refuse
        }
        const Writer &writer = found->second;
        Failure failure = {options.inputs[k], {}};
        fail(failure.error,
             "is also the %s %s of %s; refusing to replace an input, neither is exported",
             kKindNames[writer.kind], batch.all[writer.input].paths[writer.kind],
             options.inputs[writer.input]);
        report(failure);
        batch.refused[k] = 1;
        batch.refused[writer.input] = 1;
    }
}

} // namespace

bool prepareBatchOutputs(const ExportOptions &options, bool standardOutputOpen, BatchOutputs &batch,
                         Failure &failure) {
    const auto count = static_cast<std::size_t>(options.inputCount);
    const std::string directories[kOutputCount] = {
        options.outputDir, options.distances != nullptr ? options.distances : "",
        options.errors != nullptr ? options.errors : ""};
    const char *suffixes[kOutputCount] = {".png", ".pfm", "-errors.png"};
    const bool asked[kOutputCount] = {true, options.distances != nullptr,
                                      options.errors != nullptr};
    for (int i = kDistances; i < kOutputCount; ++i) {
        // The option's own text: the failure's name outlives this function.
        const char *directory = i == kDistances ? options.distances : options.errors;
        if (asked[i] && !isDirectory(directory, failure)) {
            return false;
        }
    }
    if (!makeDirectory(options.outputDir, failure)) {
        return false;
    }
    batch.paths.assign(kOutputCount * count, std::string());
    batch.all = std::vector<Outputs>(count);
    batch.refused.assign(count, 0);
    // Every input's outputs of one kind are in one directory, looked up once.
    OutputLookups lookups[kOutputCount];
    for (OutputLookups &l : lookups) {
        l = beginOutputLookups(standardOutputOpen);
    }
    for (std::size_t k = 0; k < count; ++k) {
        for (int i = 0; i < kOutputCount; ++i) {
            if (asked[i]) {
                std::string &path = batch.paths[k * kOutputCount + i];
                path = directories[i] + "/" + stemOf(options.inputs[k]) + suffixes[i];
                batch.all[k].paths[i] = path.c_str();
            }
        }
        identifyOutputs(batch.all[k], lookups);
    }
    std::unordered_map<std::string, Writer> writers;
    writers.reserve(kOutputCount * count);
    // Each input looked up once for both checks.
    std::vector<InputIdentity> inputs(count);
    for (std::size_t k = 0; k < count; ++k) {
        inputs[k] = identifyInput(options.inputs[k]);
    }
    refuseSharedOutputs(options, batch, inputs, writers);
    refuseInputsWritten(options, batch, inputs, writers);
    return true;
}

} // namespace sdf
