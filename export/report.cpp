#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdf {

int report(const char *name, const Error &error) {
    std::fprintf(stderr, "sdf-export: %s: %s\n", name, error.text);
    return 1;
}

void warn(const char *name, const Error &warning) {
    std::fprintf(stderr, "sdf-export: %s: warning: %s\n", name, warning.text);
}

int reportErrno(const char *name) {
    Error error = {};
    fail(error, "%s", std::strerror(errno));
    return report(name, error);
}

int finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return reportErrno("-");
    }
    return 0;
}

} // namespace sdf
