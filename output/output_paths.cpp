/*
 * Reduces path names to device and inode numbers, or to a directory's numbers plus a last name, so
 * that different spellings of one file can be recognised before it is written. beginOutputLookups
 * records what standard output is, and identifyOutputWith builds an OutputName from a path and
 * that shared record. The comparisons, keys and conflict search then work on these identities,
 * without further system calls except where an input has to be looked up. The identities are
 * snapshots: they describe the file system at the time of the look-up.
 */
#include "output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <utility>

namespace sdf {

namespace {

// The names that are standard output even when it is closed at the start, when no stat can
// tell: the kernel's and the shell's names of descriptor 1.
bool namesDescriptorOne(const char *path) {
    const char *const names[] = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
    return std::any_of(std::begin(names), std::end(names),
                       [path](const char *name) { return std::strcmp(path, name) == 0; });
}

} // namespace

// Has to run before the run opens files of its own, or one of them could already hold a low
// number. The ascending order matters, since open returns the lowest free descriptor.
bool occupyClosedStandardDescriptors() {
    bool standardOutputOpen = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1) {
            continue;
        }
        standardOutputOpen = standardOutputOpen && descriptor != 1;
        // The lowest free number is this one, the lower ones being open by now. Without
        // /dev/null the root directory, read-only, keeps the number as well.
        int opened = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
        if (opened < 0) {
            opened = open("/", O_RDONLY | O_DIRECTORY);
        }
        // Some other number came back, so the descriptor would not fill the gap and is closed
        // rather than leaked.
        if (opened >= 0 && opened != descriptor) {
            close(opened);
        }
    }
    return standardOutputOpen;
}

OutputLookups beginOutputLookups(bool standardOutputOpen) {
    OutputLookups lookups = {};
    struct stat standardOutput = {};
    // When descriptor 1 was closed at the start, something else may occupy it by now, such as
    // /dev/null. Looking it up then would make a path to that file count as standard output, so
    // fstat is skipped and the zeros below are ignored through standardOutputKnown.
    lookups.standardOutputKnown = standardOutputOpen && fstat(1, &standardOutput) == 0;
    lookups.standardOutputDevice = standardOutput.st_dev;
    lookups.standardOutputInode = standardOutput.st_ino;
    return lookups;
}

OutputName identifyOutputWith(const char *path, OutputLookups &lookups) {
    OutputName name = {};
    // Standard output keeps the identity of the file it is redirected to, which lets replacesInput
    // notice output redirected onto the input. The directory fields stay empty, as sameOutput and
    // outputKey settle standard output before reading them.
    if (std::strcmp(path, "-") == 0) {
        name.standardOutput = true;
        name.exists = lookups.standardOutputKnown;
        name.device = lookups.standardOutputDevice;
        name.inode = lookups.standardOutputInode;
        return name;
    }
    struct stat target = {};
    if (stat(path, &target) == 0) {
        name.exists = true;
        name.special = !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
        name.directory = S_ISDIR(target.st_mode);
        name.device = target.st_dev;
        name.inode = target.st_ino;
    }
    // A path also counts as standard output when both lead to the same file: with output
    // redirected to out.png, the name out.png is treated like "-".
    name.standardOutput =
        namesDescriptorOne(path) || (name.exists && lookups.standardOutputKnown &&
                                     target.st_dev == lookups.standardOutputDevice &&
                                     target.st_ino == lookups.standardOutputInode);

    // Splits the name by text alone. "sub/../new.png" gives "sub/.." and "new.png", plain
    // "new.png" gives ".", and "/new.png" gives "/". Trailing slashes go first so that "out/" has
    // the last name "out"; the size test keeps "/" itself from becoming empty.
    std::string whole(path);
    while (whole.size() > 1 && whole.back() == '/') {
        whole.pop_back();
    }
    const std::string::size_type slash = whole.rfind('/');
    std::string directory = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : whole.substr(0, slash);
    name.lastName = slash == std::string::npos ? whole : whole.substr(slash + 1);
    // The directory computed above is never empty, so the initial "" in lookups forces a look-up
    // for the first name. The cache compares text: "." and "./sub/.." are looked up separately,
    // yet yield the same device and inode.
    if (directory != lookups.directory) {
        struct stat parent = {};
        lookups.directoryFound = stat(directory.c_str(), &parent) == 0;
        lookups.directoryErrno = lookups.directoryFound ? 0 : errno;
        lookups.directoryDevice = parent.st_dev;
        lookups.directoryInode = parent.st_ino;
        lookups.directory = std::move(directory);
    }
    name.directoryFound = lookups.directoryFound;
    name.directoryDevice = lookups.directoryDevice;
    name.directoryInode = lookups.directoryInode;
    name.directoryErrno = lookups.directoryErrno;
    return name;
}

OutputName identifyOutput(const char *path, bool standardOutputOpen) {
    OutputLookups lookups = beginOutputLookups(standardOutputOpen);
    return identifyOutputWith(path, lookups);
}

// The length test refuses the bare name ".png", which has nothing before the extension.
bool isPngName(const char *path, const OutputName &name) {
    const std::size_t length = std::strlen(path);
    return name.standardOutput || name.special ||
           (length > 4 && strcasecmp(path + length - 4, ".png") == 0);
}

// Device and inode catch hard links and symbolic links to one existing file. The directory and
// last name cover files still to be made, which have no inode yet.
bool sameOutput(const OutputName &a, const OutputName &b) {
    if (a.standardOutput || b.standardOutput) {
        return a.standardOutput && b.standardOutput;
    }
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) {
        return true;
    }
    return a.directoryFound && b.directoryFound && a.directoryDevice == b.directoryDevice &&
           a.directoryInode == b.directoryInode && a.lastName == b.lastName;
}

namespace {

std::string fileKey(dev_t device, ino_t inode) {
    return "f" + std::to_string(device) + ":" + std::to_string(inode);
}

} // namespace

// The prefixes "f" and "n" keep existing files and future names apart, and the last name comes at
// the end so that its characters cannot be confused with the numbers. A future new.png in
// directory inode 12 on device 5 becomes "n5:12/new.png". The key is empty when the directory was
// not found.
std::string outputKey(const OutputName &name) {
    if (name.standardOutput) {
        return "-";
    }
    if (name.exists) {
        return fileKey(name.device, name.inode);
    }
    if (!name.directoryFound) {
        return "";
    }
    return "n" + std::to_string(name.directoryDevice) + ":" + std::to_string(name.directoryInode) +
           "/" + name.lastName;
}

// The identity keeps the caller's pointer, so the input text must outlive it.
InputIdentity identifyInput(const char *input) {
    InputIdentity identity = {input, false, false, 0, 0};
    struct stat file = {};
    if (std::strcmp(input, "-") != 0 && stat(input, &file) == 0) {
        identity.found = true;
        identity.regular = S_ISREG(file.st_mode);
        identity.device = file.st_dev;
        identity.inode = file.st_ino;
    }
    return identity;
}

std::string inputKey(const InputIdentity &input) {
    if (std::strcmp(input.path, "-") == 0) {
        return "";
    }
    if (input.found) {
        return input.regular ? fileKey(input.device, input.inode) : "";
    }
    // A link to a file not there yet is the file an output may still make: followed link by
    // link (as the kernel would, at most 40) to the name that does not exist.
    std::string path(input.path);
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        // A result of 0 or less ends the walk, as for a name that is no link or does not exist. A
        // result filling the whole buffer may have been cut short, so it is not followed. readlink
        // adds no terminator, hence the explicit length below.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            break;
        }
        const std::string::size_type slash = path.rfind('/');
        const std::string next(target, static_cast<std::size_t>(length));
        // A relative target is resolved from the directory of the link: "in/a.png" pointing to
        // "../b.png" becomes "in/../b.png". An absolute target, or a link named without a slash,
        // replaces the path entirely.
        if (next[0] == '/' || slash == std::string::npos) {
            path = next;
        } else {
            path.erase(slash + 1);
            path += next;
        }
    }
    struct stat link = {};
    // lstat does not follow links, so a loop that used up the 40 hops still shows up here as an
    // existing link.
    if (lstat(path.c_str(), &link) == 0) {
        return ""; // a loop, or a name that exists after all: nothing an output makes
    }
    return outputKey(identifyOutput(path.c_str(), false));
}

// Zeroed numbers of an input that was not found cannot match by accident, because regular is then
// false.
bool replacesInput(const InputIdentity &input, const OutputName &output) {
    return output.exists && input.regular && input.device == output.device &&
           input.inode == output.inode;
}

bool replacesInput(const char *input, const OutputName &output) {
    // Testing exists first spares the stat of the input for an output that is new.
    return output.exists && replacesInput(identifyInput(input), output);
}

// The input is checked before earlier outputs, so it wins when both conflicts apply. For a.png,
// null and ./a.png, with neither being the input, the result is {2, 0}. conflict is left untouched
// when nothing is found.
bool findOutputConflict(const InputIdentity &input, const char *const paths[],
                        const OutputName names[], int count, OutputConflict &conflict) {
    for (int i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            continue;
        }
        if (replacesInput(input, names[i])) {
            conflict = {i, -1};
            return true;
        }
        for (int j = 0; j < i; ++j) {
            if (paths[j] != nullptr && sameOutput(names[j], names[i])) {
                conflict = {i, j};
                return true;
            }
        }
    }
    return false;
}

} // namespace sdf
