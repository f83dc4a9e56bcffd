// Output names identified one after another with shared lookups: each name's directory is the
// one its own path leads to, whatever directory the name before it was in.
#include "output_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace sdf;

namespace {

struct NamedDirectory {
    const char *path;      // relative to the test's directory
    const char *directory; // what its directory is, "" when it does not exist
};

TEST(OutputNames, SharedLookupsGiveEachNameItsOwnDirectory) {
    char work[] = "/tmp/output-names-XXXXXX";
    ASSERT_NE(mkdtemp(work), nullptr);
    const std::string root(work);
    ASSERT_EQ(mkdir((root + "/a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/b").c_str(), 0700), 0);
    std::FILE *existing = std::fopen((root + "/a/x.png").c_str(), "w");
    ASSERT_NE(existing, nullptr);
    std::fclose(existing);

    // Each in a directory other than the one before, back to an earlier one, a missing one
    // between found ones, and the same directory twice in a row by two spellings.
    const NamedDirectory names[] = {
        {"a/x.png", "a"},           {"b/x.png", "b"},   {"a/y.png", "a"},
        {"missing/x.png", ""},      {"b/y.png", "b"},   {"missing/y.png", ""},
        {"missing/z.png", ""},      {"a/z.png", "a"},   {"a/./z.png", "a/."},
        {"b/../a/w.png", "b/../a"}, {"a//v.png", "a/"}, {"b/", "."},
    };
    OutputLookups lookups = beginOutputLookups(false);
    for (const NamedDirectory &n : names) {
        const std::string path = root + "/" + n.path;
        const OutputName name = identifyOutputWith(path.c_str(), lookups);
        struct stat directory = {};
        const bool found =
            *n.directory != '\0' && stat((root + "/" + n.directory).c_str(), &directory) == 0;
        EXPECT_EQ(name.directoryFound, found) << n.path;
        EXPECT_EQ(name.directoryDevice, found ? directory.st_dev : 0) << n.path;
        EXPECT_EQ(name.directoryInode, found ? directory.st_ino : 0) << n.path;
        EXPECT_EQ(name.directoryErrno, found ? 0 : ENOENT) << n.path;
    }

    // The same last name in two directories is two files; one file by two spellings is one.
    OutputLookups more = beginOutputLookups(false);
    const OutputName ax = identifyOutputWith((root + "/a/x.png").c_str(), more);
    const OutputName bx = identifyOutputWith((root + "/b/x.png").c_str(), more);
    const OutputName ay = identifyOutputWith((root + "/a/y.png").c_str(), more);
    const OutputName by = identifyOutputWith((root + "/b/y.png").c_str(), more);
    const OutputName ay2 = identifyOutputWith((root + "/b/../a/y.png").c_str(), more);
    EXPECT_FALSE(sameOutput(ax, bx));
    EXPECT_FALSE(sameOutput(ay, by));
    EXPECT_TRUE(sameOutput(ay, ay2));

    std::remove((root + "/a/x.png").c_str());
    rmdir((root + "/a").c_str());
    rmdir((root + "/b").c_str());
    rmdir(work);
}

} // namespace
