// The one error type of every layer and program: why a step failed, as one line.
#pragma once

#include <climits>
#include <cstddef>

namespace sdf {

/// Room for the longest line a step makes: two full paths (a rename's, or a module's path and
/// dlerror's text, which repeats it) and the words around them. A fixed buffer, not a string,
/// because the viewer allocates nothing.
constexpr std::size_t kErrorTextSize = 2 * PATH_MAX + 1024;

/// Why a step failed: one line without the name of the file it concerns. The step that knows
/// the name (the viewer's run, a program's report) adds it once, when printing.
struct Error {
    char text[kErrorTextSize];
};

/// Sets error's text from a printf format and returns false, so that a failing step can end
/// with `return fail(error, ...)`. A text longer than the buffer (an argument beyond any path)
/// is cut and ends in "...", so that a cut never passes unseen.
bool fail(Error &error, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace sdf
