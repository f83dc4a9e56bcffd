#include "replace_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace sdf {

namespace {

// The temporary files in existence, for the signal handler to remove: fixed storage, since a
// handler may not allocate, and a flag per entry that it reads atomically. Only the pages of
// the entries used are ever touched. An entry is taken under tableLock (entryTaken) and then
// filled, its file created, renamed or removed by the thread that took it, with no lock held, so
// that threads creating and renaming files wait only for the file system, never for each other.
constexpr std::size_t kTemporaryPathSize = 4096;
char temporaryPaths[kMostTemporaryFiles][kTemporaryPathSize];
std::atomic<bool> temporaryInUse[kMostTemporaryFiles];
std::mutex tableLock;
bool entryTaken[kMostTemporaryFiles]; // under tableLock
bool handlersInstalled = false;       // under tableLock
mode_t runUmask = 0;                  // read once, under tableLock, as reading it means setting it

// A signal may arrive on any thread, also while another thread is between creating (or
// renaming, or removing) a file and entering it (or its removal) in the table. That thread
// counts itself in changesUnderway for the time, and the handler waits for the count to fall to
// 0 before removing the files; once the handler has set dying, no change begins any more.
std::atomic<int> changesUnderway{0};
std::atomic<bool> dying{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these");

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void removeTemporaryFilesAndRaise(int signalNumber) {
    dying.store(true);
    while (changesUnderway.load() != 0) {
        // The other thread finishes its one system call and leaves.
    }
    for (int i = 0; i < kMostTemporaryFiles; ++i) {
        if (temporaryInUse[i].load()) {
            unlink(temporaryPaths[i]);
        }
    }
    // The handler was reset to the default on entry (SA_RESETHAND); the signal, blocked while
    // the handler runs, ends the process as it would have once the handler returns.
    raise(signalNumber);
}

// A signal ignored when the run started (nohup, a background job) stays ignored. Under
// tableLock.
void installHandlers() {
    if (handlersInstalled) {
        return;
    }
    handlersInstalled = true;
    runUmask = umask(0);
    umask(runUmask);
    struct sigaction action = {};
    action.sa_handler = removeTemporaryFilesAndRaise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : kCleanedSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : kCleanedSignals) {
        struct sigaction previous = {};
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(s, &action, nullptr);
        }
    }
}

// Creating, renaming and removing a temporary file and its entry happen with the signals held
// back on the thread doing it, so that the handler never runs there in between.
sigset_t holdSignals() {
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (const int s : kCleanedSignals) {
        sigaddset(&held, s);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    return previous;
}

void releaseSignals(const sigset_t &previous) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A change of the files the table lists, with the signals held back on this thread and counted
// for a handler running on another thread, which waits for it to end; false, with nothing to
// undo, once the handler has begun (the run is ending then). The count is raised before dying
// is read and dying set before the count is read, so that either the change sees the handler
// or the handler waits for the change.
struct TableChange {
    sigset_t previous;
};

bool beginChange(TableChange &change) {
    change.previous = holdSignals();
    changesUnderway.fetch_add(1);
    if (dying.load()) {
        changesUnderway.fetch_sub(1);
        releaseSignals(change.previous);
        return false;
    }
    return true;
}

void endChange(TableChange &change) {
    changesUnderway.fetch_sub(1);
    releaseSignals(change.previous);
}

// Gives back an entry whose file no longer exists under its temporary name.
void releaseEntry(int entry) {
    temporaryInUse[entry].store(false);
    const std::lock_guard<std::mutex> lock(tableLock);
    entryTaken[entry] = false;
}

bool failed(Error &error, const char *what) {
    return fail(error, "%s%s", what, std::strerror(errno));
}

// The directory of path as a prefix to put the temporary name after: "" or "dir/".
std::string directoryPrefix(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? std::string() : std::string(path, slash + 1);
}

// Makes the temporary file DIR/.sdf-XXXXXX, short whatever the output's name, and enters it.
int createTemporary(const char *path, int &entry) {
    const std::string name = directoryPrefix(path) + ".sdf-XXXXXX";
    if (name.size() >= kTemporaryPathSize) {
        errno = ENAMETOOLONG;
        return -1;
    }
    entry = -1;
    TableChange change;
    if (!beginChange(change)) {
        errno = EINTR;
        return -1;
    }
    {
        const std::lock_guard<std::mutex> lock(tableLock);
        installHandlers();
        for (int i = 0; i < kMostTemporaryFiles && entry < 0; ++i) {
            entry = entryTaken[i] ? -1 : i;
        }
        if (entry >= 0) {
            entryTaken[entry] = true;
        }
    }
    int descriptor = -1;
    if (entry < 0) {
        errno = EMFILE;
    } else {
        std::memcpy(temporaryPaths[entry], name.c_str(), name.size() + 1);
        descriptor = mkstemp(temporaryPaths[entry]);
        const int createErrno = errno;
        if (descriptor >= 0) {
            temporaryInUse[entry].store(true);
        } else {
            releaseEntry(entry);
        }
        errno = createErrno;
    }
    const int savedErrno = errno;
    endChange(change);
    errno = savedErrno;
    return descriptor;
}

} // namespace

bool beginReplacement(const char *path, Replacement &replacement, Error &error) {
    replacement = {path, -1, nullptr, false, 0, 0, 0, 0};
    if (std::strcmp(path, "-") == 0) {
        replacement.file = stdout;
        return true;
    }
    // Links are followed: a link to a device or a FIFO is written through, never replaced.
    struct stat existing = {};
    const bool exists = stat(path, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        replacement.file = std::fopen(path, "wb");
        return replacement.file != nullptr || failed(error, "");
    }
    if (exists && S_ISREG(existing.st_mode)) {
        // What writing the file itself would allow: a file made read-only is not replaced
        // because its directory happens to be writable.
        if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
            return failed(error, "");
        }
        replacement.replacesFile = true;
        replacement.mode = existing.st_mode & 0777U;
        replacement.owner = existing.st_uid;
        replacement.group = existing.st_gid;
    }
    const int descriptor = createTemporary(path, replacement.temporary);
    if (descriptor < 0) {
        replacement.temporary = -1;
        if (errno == ENOENT) {
            return fail(error, "its directory does not exist");
        }
        return failed(error, "cannot create a temporary file next to it: ");
    }
    replacement.file = fdopen(descriptor, "wb");
    if (replacement.file == nullptr) {
        const bool result = failed(error, "");
        close(descriptor);
        abandonReplacement(replacement);
        return result;
    }
    return true;
}

namespace {

// Flushes and closes the stream, the temporary file given its mode and synced when sync is set.
bool finish(Replacement &replacement, bool sync, Error &error) {
    std::FILE *file = replacement.file;
    replacement.file = nullptr;
    if (replacement.temporary < 0) {
        // stdout, a device or a FIFO: whatever the writes held back shows here.
        const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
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
    if (done && replacement.replacesFile) {
        // The owner first, as changing it clears the set-id bits; an owner the run may not
        // give (not root) falls back to the group alone, and then to the run's own.
        if (fchown(descriptor, replacement.owner, replacement.group) != 0) {
            static_cast<void>(fchown(descriptor, static_cast<uid_t>(-1), replacement.group));
        }
        done = fchmod(descriptor, replacement.mode) == 0;
    } else {
        done = done && fchmod(descriptor, 0666 & ~runUmask) == 0;
    }
    const off_t bytes = done ? std::ftell(file) : 0;
    replacement.bytes = bytes > 0 ? bytes : 0;
    done = done && (!sync || fsync(descriptor) == 0);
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

} // namespace

bool finishReplacement(Replacement &replacement, Error &error) {
    return finish(replacement, true, error);
}

bool closeReplacement(Replacement &replacement, Error &error) {
    return finish(replacement, false, error);
}

bool syncFileSystemOf(const char *directory, Error &error) {
    const int descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return failed(error, "cannot sync its file system: ");
    }
    const bool synced = syncfs(descriptor) == 0;
    const int syncErrno = errno;
    close(descriptor);
    errno = syncErrno;
    return synced || failed(error, "cannot sync its file system: ");
}

bool checkReplaceable(const Replacement &replacement, Error &error) {
    if (replacement.temporary < 0) {
        return true;
    }
    struct stat existing = {};
    if (stat(replacement.path, &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return failed(error, "cannot replace it: ");
        }
        if (S_ISREG(existing.st_mode) &&
            faccessat(AT_FDCWD, replacement.path, W_OK, AT_EACCESS) != 0) {
            return failed(error, "cannot replace it: ");
        }
    }
    std::string directory = directoryPrefix(replacement.path);
    if (directory.empty()) {
        directory = ".";
    }
    if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return failed(error, "cannot replace it: ");
    }
    return true;
}

bool renameIntoPlace(Replacement &replacement, Error &error) {
    if (replacement.temporary < 0) {
        return true;
    }
    TableChange change;
    if (!beginChange(change)) {
        errno = EINTR;
        return failed(error, "cannot replace it: ");
    }
    const bool renamed = std::rename(temporaryPaths[replacement.temporary], replacement.path) == 0;
    const int renameErrno = errno;
    if (renamed) {
        releaseEntry(replacement.temporary);
        replacement.temporary = -1;
    }
    endChange(change);
    if (!renamed) {
        errno = renameErrno;
        const bool result = failed(error, "cannot replace it: ");
        abandonReplacement(replacement);
        return result;
    }
    return true;
}

void abandonReplacement(Replacement &replacement) {
    if (replacement.file != nullptr && replacement.file != stdout) {
        std::fclose(replacement.file);
    }
    replacement.file = nullptr;
    if (replacement.temporary >= 0) {
        TableChange change;
        if (beginChange(change)) {
            unlink(temporaryPaths[replacement.temporary]);
            releaseEntry(replacement.temporary);
            endChange(change);
        }
        replacement.temporary = -1;
    }
}

} // namespace sdf
