#include "find_bmp_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace sdf {

#ifndef SDF_EXPORT_BMP_INSTALL_DIR
#error "SDF_EXPORT_BMP_INSTALL_DIR: the module's installed directory relative to sdf-export's"
#endif

namespace {

struct FoundModule {
    ReadBmpEntry entry;
    Error error;
};

// The directory of the running executable with its last '/'. The kernel's link names the file
// that was started, whatever argv[0] or the current directory say.
bool executableDirectory(std::string &directory, Error &error) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return fail(error,
                    "BMP support is not installed (%s: the executable's directory is "
                    "unknown: %s)",
                    kBmpModuleName, length < 0 ? std::strerror(errno) : "name too long");
    }
    directory.assign(path, static_cast<std::size_t>(length));
    directory.erase(directory.rfind('/') + 1);
    return true;
}

// Reads count bytes at offset of the open file; false when the file ends before them.
bool readAt(int descriptor, void *to, std::size_t count, uint64_t offset) {
    auto *bytes = static_cast<unsigned char *>(to);
    while (count > 0) {
        const ssize_t got = pread(descriptor, bytes, count, static_cast<off_t>(offset));
        if (got <= 0) {
            return false;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// The bytes an ELF file of this machine's class says it holds: the ends of its program and
// section header tables and of every segment's bytes in the file; 0 when it is no such file,
// which dlopen then reports in its own words. A module cut short would be mapped beyond its
// end, and the first touch of a missing page ends the process (SIGBUS) inside dlopen.
uint64_t bytesElfHeadersNeed(int descriptor) {
    ElfW(Ehdr) header = {};
    if (!readAt(descriptor, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return 0;
    }
    const auto tableEnd = [](uint64_t offset, uint64_t count, uint64_t entry) {
        return count == 0 ? 0 : offset + count * entry;
    };
    uint64_t needed = sizeof header;
    needed = std::max(needed, tableEnd(header.e_phoff, header.e_phnum, header.e_phentsize));
    needed = std::max(needed, tableEnd(header.e_shoff, header.e_shnum, header.e_shentsize));
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment = {};
        if (header.e_phentsize < sizeof segment ||
            !readAt(descriptor, &segment, sizeof segment,
                    header.e_phoff + i * header.e_phentsize)) {
            return needed; // the table itself is cut, which needed already says
        }
        needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
    }
    return needed;
}

// One line when the module at path is an ELF file shorter than its own headers say.
bool checkModuleWhole(const std::string &path, Error &error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return true; // dlopen says why it cannot be opened
    }
    struct stat status = {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const uint64_t needed = regular ? bytesElfHeadersNeed(descriptor) : 0;
    close(descriptor);
    if (needed > static_cast<uint64_t>(status.st_size)) {
        return fail(error, "BMP support is damaged (%s: %lld bytes, where its headers need %llu)",
                    path.c_str(), static_cast<long long>(status.st_size),
                    static_cast<unsigned long long>(needed));
    }
    return true;
}

FoundModule loadModule() {
    FoundModule found = {nullptr, {}};
    std::string directory;
    if (!executableDirectory(directory, found.error)) {
        return found;
    }
    // Beside the executable in the build tree; otherwise where the install rule puts it.
    std::string path = directory + kBmpModuleName;
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) {
        path = directory + SDF_EXPORT_BMP_INSTALL_DIR "/" + kBmpModuleName;
    }
    if (!checkModuleWhole(path, found.error)) {
        return found;
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *entry = module == nullptr ? nullptr : dlsym(module, "sdfReadBmp");
    if (entry == nullptr) {
        fail(found.error, "BMP support is not installed (%s: %s)", kBmpModuleName, dlerror());
        return found;
    }
    // The module stays loaded until the process ends: later BMPs use it again.
    found.entry = reinterpret_cast<ReadBmpEntry>(entry);
    return found;
}

} // namespace

ReadBmpEntry findBmpModule(Error &error) {
    // Loaded by the first caller; callers on other threads wait for that one.
    static const FoundModule found = loadModule();
    if (found.entry == nullptr) {
        error = found.error;
    }
    return found.entry;
}

} // namespace sdf
