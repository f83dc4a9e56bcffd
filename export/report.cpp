/*
 * Formats failures and warnings for standard error and checks that standard output was written.
 */
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdf {

bool failWithErrno(Failure &failure, const char *name) {
    // Only the pointer is kept: the string must outlive failure.
    failure.name = name;
    return fail(failure.error, "%s", std::strerror(errno));
}

int report(const Failure &failure) {
    std::fprintf(stderr, "sdf-export: %s: %s\n", failure.name, failure.error.text);
    return 1;
}

void warn(const char *name, const Error &warning) {
    std::fprintf(stderr, "sdf-export: %s: warning: %s\n", name, warning.text);
}

bool finishStandardOutput(Failure &failure) {
    // ferror also catches an earlier failed write that this flush would not repeat.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return failWithErrno(failure, "-");
    }
    return true;
}

} // namespace sdf
