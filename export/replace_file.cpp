/*
 * Takes an output through begin, finish and rename, with abandonReplacement as the shared cleanup.
 * beginReplacement chooses between standard output, an existing special file and a fresh
 * temporary; an empty temporaryPath marks the first two from then on, and the later steps skip
 * permissions, sync and rename for them. finishReplacement has to succeed before renameIntoPlace
 * puts the new content under the final name.
 */
#include "replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads errno, so it has to run before any cleanup that could overwrite it; what is a prefix for
// the system's text and may be empty.
bool failed(Error &error, const char *what) {
    return fail(error, "%s%s", what, std::strerror(errno));
}

mode_t currentUmask() {
    // umask has no read-only form: setting a mask returns the old one, which the next call puts
    // back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The directory of path as a prefix to put the temporary name after: "" or "dir/".
std::string directoryPrefix(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? std::string() : std::string(path, slash + 1);
}

std::string baseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? std::string(path) : std::string(slash + 1);
}

} // namespace

bool beginReplacement(const char *path, Replacement &replacement, Error &error) {
    replacement = {path, std::string(), nullptr};
    if (std::strcmp(path, "-") == 0) {
        replacement.file = stdout;
        return true;
    }
    struct stat existing = {};
    // A missing path fails stat and gets a temporary file. A directory does too, and the rename
    // then refuses it.
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        replacement.file = std::fopen(path, "wb");
        return replacement.file != nullptr || failed(error, "");
    }
    // For "out/a.png" this gives "out/.a.png.XXXXXX". Staying in the same directory keeps both
    // names on one file system, which rename needs.
    const std::string name = directoryPrefix(path) + "." + baseName(path) + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a mutable, terminated buffer.
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return failed(error, "cannot create a temporary file next to it: ");
    }
    replacement.temporaryPath = temporary.data();
    replacement.file = fdopen(descriptor, "wb");
    if (replacement.file == nullptr) {
        const bool result = failed(error, "");
        // Without a stream nothing else owns the descriptor; abandonReplacement then only removes
        // the file.
        close(descriptor);
        abandonReplacement(replacement);
        return result;
    }
    return true;
}

bool finishReplacement(Replacement &replacement, Error &error) {
    std::FILE *file = replacement.file;
    // Cleared before closing, so that abandonReplacement after a failure does not close the stream
    // twice.
    replacement.file = nullptr;
    if (replacement.temporaryPath.empty()) {
        // stdout, a device or a FIFO: whatever the writes held back shows here.
        const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
        // fclose may change errno, so the flush's reason is kept first.
        const int flushErrno = errno;
        const bool closed = std::fclose(file) == 0;
        if (!flushed || !closed) {
            errno = flushed ? errno : flushErrno;
            return failed(error, "");
        }
        return true;
    }
    const int descriptor = fileno(file);
    bool done = std::fflush(file) == 0 && std::ferror(file) == 0;
    // mkstemp creates the file with mode 0600; with a umask of 022 this makes it 0644. The chain
    // stops at the first failure, which leaves its errno for savedErrno.
    done = done && fchmod(descriptor, 0666 & ~currentUmask()) == 0;
    // The content reaches the disk before the rename can expose it under the final name.
    done = done && fsync(descriptor) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!done || !closed) {
        errno = done ? errno : savedErrno;
        const bool result = failed(error, "");
        abandonReplacement(replacement);
        return result;
    }
    return true;
}

bool renameIntoPlace(Replacement &replacement, Error &error) {
    if (replacement.temporaryPath.empty()) {
        return true;
    }
    if (std::rename(replacement.temporaryPath.c_str(), replacement.path) != 0) {
        const bool result = failed(error, "cannot replace it: ");
        abandonReplacement(replacement);
        return result;
    }
    // The temporary name no longer exists, so a later abandonReplacement has nothing to remove.
    replacement.temporaryPath.clear();
    return true;
}

void abandonReplacement(Replacement &replacement) {
    // Both fields are reset below, so a second call does nothing.
    if (replacement.file != nullptr && replacement.file != stdout) {
        std::fclose(replacement.file);
    }
    replacement.file = nullptr;
    if (!replacement.temporaryPath.empty()) {
        unlink(replacement.temporaryPath.c_str());
        replacement.temporaryPath.clear();
    }
}
