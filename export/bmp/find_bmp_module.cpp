#include "find_bmp_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
