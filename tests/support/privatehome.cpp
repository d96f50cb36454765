// Linked into every test and benchmark program: before main runs, the
// program gets a home, configuration, data and cache folders, a runtime
// folder and a temporary folder of its own, the home in a fresh folder
// under the build folder, and they go when the program ends. Nothing a test or benchmark
// writes through its home (settings, the default sync folder, the data
// location, the test mode's folders) reaches the home of whoever runs it.
//
// The runtime and temporary folders hold sockets (a session bus, the
// keyring's control socket, a test's own), and a Unix socket's path holds
// at most 107 bytes: under a build folder that may lie anywhere, however
// deep, they would outgrow it. So those two lie in a short folder of the
// program's own made directly under /tmp, removed with the home.
//
// A program started by such a program (a test running itself again, the
// client program, the emulator program) inherits the folders and leaves
// them to the one that made them. Whatever is still in the temporary folder
// at the end is named on the standard error: a test removes what it writes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kMarker = "QUORVEL_PRIVATE_HOME";
// /tmp itself, not $TMPDIR: whoever runs the tests may have pointed that
// anywhere, and the folder's whole point is a path of a few characters.
// scripts/test names a short folder of the run's own instead, removed with
// the run, so that a program killed midway leaves nothing in /tmp.
const char* const kShortBaseVariable = "QUORVEL_TEST_SHORT_BASE";

std::string shortFolderPattern()
{
    const char* base = getenv(kShortBaseVariable);
    return std::string(base && *base ? base : "/tmp") + "/quorvel-XXXXXX";
}

bool makeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int removeOne(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

int nameOne(const char* path, const struct stat*, int flag, struct FTW* walk)
{
    // The folder's own entries only: what lies below a left folder is that
    // folder's business.
    if (walk->level == 1)
        fprintf(stderr, "left in the temporary folder: %s%s\n", path, flag == FTW_D || flag == FTW_DP ? "/" : "");
    return 0;
}

class PrivateHome
{
public:
    PrivateHome()
    {
        if (getenv(kMarker))
            return;
        const std::string base = QUORVEL_PRIVATE_HOME_BASE;
        std::string folder = base + "/home-XXXXXX";
        if (!makeFolder(base) || !mkdtemp(&folder[0])) {
            fprintf(stderr, "no private home under %s: %s\n", base.c_str(), strerror(errno));
            abort();
        }
        root = folder;
        std::string sockets = shortFolderPattern();
        if (!mkdtemp(&sockets[0])) {
            fprintf(stderr, "no short folder for sockets at %s: %s\n", sockets.c_str(), strerror(errno));
            remove(root.c_str());
            abort();
        }
        shortRoot = sockets;
        const struct
        {
            const char* variable;
            const std::string& base;
            const char* below;
        } places[] = {
            {"HOME", root, ""},
            {"XDG_CONFIG_HOME", root, "/.config"},
            {"XDG_DATA_HOME", root, "/.local/share"},
            {"XDG_CACHE_HOME", root, "/.cache"},
            {"XDG_RUNTIME_DIR", shortRoot, "/run"},
            {"TMPDIR", shortRoot, "/tmp"},
        };
        makeFolder(root + "/.local");
        for (const auto& place : places) {
            const std::string path = place.base + place.below;
            makeFolder(path);
            setenv(place.variable, path.c_str(), 1);
        }
        setenv(kMarker, root.c_str(), 1);
    }

    ~PrivateHome()
    {
        if (root.empty())
            return;
        nftw((shortRoot + "/tmp").c_str(), nameOne, 16, FTW_PHYS);
        for (const std::string& folder : {shortRoot, root})
            nftw(folder.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    std::string root;
    std::string shortRoot;
};

PrivateHome privateHome;

} // namespace
