// Linked into every test and benchmark program: before main runs, the
// program gets a home, configuration, data and cache folders and a
// temporary folder of its own, in a fresh folder under the build folder,
// and that folder goes when the program ends. Nothing a test or benchmark
// writes through its home (settings, the default sync folder, the data
// location, the test mode's folders) reaches the home of whoever runs it.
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
        const struct
        {
            const char* variable;
            const char* below;
        } places[] = {
            {"HOME", ""},
            {"XDG_CONFIG_HOME", "/.config"},
            {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CACHE_HOME", "/.cache"},
            {"XDG_RUNTIME_DIR", "/runtime"},
            {"TMPDIR", "/tmp"},
        };
        makeFolder(root + "/.local");
        for (const auto& place : places) {
            const std::string path = root + place.below;
            makeFolder(path);
            setenv(place.variable, path.c_str(), 1);
        }
        setenv(kMarker, root.c_str(), 1);
    }

    ~PrivateHome()
    {
        if (root.empty())
            return;
        nftw((root + "/tmp").c_str(), nameOne, 16, FTW_PHYS);
        nftw(root.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    std::string root;
};

PrivateHome privateHome;

} // namespace
