// Sets up the live-sync watch of a large tree and compares it with what the
// standard tool needs to walk the same folders. Prints the set-up time
// against `find DIR -type d` (best of the runs, warm caches for both) and
// the number of system watches against the number of folders.
// Usage: bench_filewatcher [folders] [files-per-folder] [runs]
// (default 10000 folders with 10 files each: 100,000 files; 3 runs)

#include "filewatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// folders in a two-level tree: top-level folders with sub-folders, every
// folder holding the same number of files.
int makeTree(const QString& root, int folders, int filesPerFolder)
{
    int made = 0;
    const int width = 100;
    auto fill = [&](const QString& dir) {
        QDir().mkpath(dir);
        for (int f = 0; f < filesPerFolder; ++f)
            QFile(dir + QString("/file%1.txt").arg(f)).open(QIODevice::WriteOnly);
        ++made;
    };
    for (int top = 0; made < folders; ++top) {
        const QString topDir = root + QString("/t%1").arg(top);
        fill(topDir);
        for (int sub = 0; sub < width - 1 && made < folders; ++sub)
            fill(topDir + QString("/s%1").arg(sub));
    }
    return made;
}

double findSeconds(const QString& root)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    find.start("find", { root, "-type", "d" });
    if (!find.waitForFinished(600000) || find.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    const QStringList args = app.arguments();
    const int folders = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int filesPerFolder = args.size() > 2 ? args.at(2).toInt() : 10;
    const int runs = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 3;

    QTemporaryDir dir;
    const QString root = dir.path() + "/Sync";
    std::printf("making %d folders with %d files each...\n", folders, filesPerFolder);
    std::fflush(stdout);
    const int made = makeTree(root, folders, filesPerFolder) + 1; // and the root
    findSeconds(root); // warm the caches for both

    double bestWatch = 1e9;
    double bestFind = 1e9;
    int watches = 0;
    int watchedFiles = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            FileWatcher watcher(root);
            watcher.addPath(root, true);
            const double seconds = clock.nsecsElapsed() / 1e9;
            bestWatch = qMin(bestWatch, seconds);
            watches = watcher.platformWatchCount();
            watchedFiles = watcher.watchedFiles().size();
            if (watcher.isWatchLimitReached())
                std::printf("note: the system's watch limit was reached; part of the tree is rescanned\n");
        }
        const double found = findSeconds(root);
        if (found < 0) {
            std::fprintf(stderr, "find failed\n");
            return 1;
        }
        bestFind = qMin(bestFind, found);
    }

    std::printf("folders: %d, files watched: %d\n", made, watchedFiles);
    std::printf("system watches: %d (%.3f per folder)\n", watches, double(watches) / made);
    std::printf("watch set-up: %.3f s, find -type d: %.3f s, ratio %.2f\n", bestWatch, bestFind,
                bestWatch / bestFind);
    return 0;
}
