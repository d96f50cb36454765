// Sets up the live-sync watch of a large tree and compares it with what the
// standard tool needs to walk the same folders: the set-up and
// `find DIR -type d` run in turn (warm caches for both), each pair gives the
// ratio set-up / find, and the median ratio is printed with its spread and
// the goal (at most 2), with the number of system watches per folder.
// Usage: bench_filewatcher [folders] [files-per-folder] [pairs]
// (default 10000 folders with 10 files each: 100,000 files; 7 pairs)

#include "records/syncfolder/filewatcher.h"
#include "pairedruns.h"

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
    return PairedRuns::runProgram({ "find", root, "-type", "d" }, "/dev/null").wall;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    const QStringList args = app.arguments();
    const int folders = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int filesPerFolder = args.size() > 2 ? args.at(2).toInt() : 10;
    const int pairs = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 7;

    QTemporaryDir dir;
    const QString root = dir.path() + "/Sync";
    std::printf("making %d folders with %d files each...\n", folders, filesPerFolder);
    std::fflush(stdout);
    const int made = makeTree(root, folders, filesPerFolder) + 1; // and the root
    findSeconds(root); // warm the caches for both

    int watches = 0;
    int watchedFiles = 0;
    bool limitReached = false;
    QVector<double> watchTimes(pairs);
    QVector<double> findTimes(pairs);
    PairedRuns::inTurn(pairs, [&](int pair) {
        QElapsedTimer clock;
        clock.start();
        FileWatcher watcher(root);
        watcher.addPath(root, true);
        watchTimes[pair] = clock.nsecsElapsed() / 1e9;
        watches = watcher.platformWatchCount();
        watchedFiles = watcher.watchedFiles().size();
        limitReached = limitReached || watcher.isWatchLimitReached();
    }, [&](int pair) { findTimes[pair] = findSeconds(root); });

    PairedRuns::Ratios ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        std::printf("pair %d: watch set-up %.3f s, find -type d %.3f s\n", pair + 1, watchTimes.at(pair),
                    findTimes.at(pair));
        ratios.add(watchTimes.at(pair) / findTimes.at(pair));
    }
    if (limitReached)
        std::printf("note: the system's watch limit was reached; part of the tree is rescanned\n");
    std::printf("folders: %d, files watched: %d\n", made, watchedFiles);
    std::printf("system watches: %d (%.3f per folder)\n", watches, double(watches) / made);
    ratios.print("watch set-up / find -type d", 2.0, false);
    return 0;
}
