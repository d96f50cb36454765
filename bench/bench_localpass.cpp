// The local pass over an unchanged tree: 100,000 files in 100 folders, a
// snapshot that knows each of them, and every level analysed as a sync run
// does. Prints the time of the pass, the time of
// `find DIR -printf '%s %T@\n' >/dev/null` on the same tree (the same stat
// of every file) and their ratio (goal: at most 2).
// Usage: bench_localpass [files] [folders]

#include "sync/controllers/syncanalyzer.h"
#include "sync/objects/snapshot.h"
#include "sync/objects/syncevent.h"
#include "sync/objects/syncfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Best of three runs, in milliseconds.
template <typename Work>
double bestOf(Work work)
{
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int folders = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const int perFolder = (files + folders - 1) / folders;

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Sync");
    SyncFolder folder(root, QStringLiteral("vmos://Documents/Sync"));
    folder.setFolderSyncMode(0);
    SnapshotEntry* top = folder.snapshot()->rootEntry();
    QList<SnapshotEntry*> levels{ top };

    std::printf("making %d files in %d folders...\n", files, folders);
    for (int f = 0; f < folders; ++f) {
        const QString name = QStringLiteral("folder %1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(root + QLatin1Char('/') + name);
        auto* level = new SnapshotEntry(top, QString(), name);
        level->setFolderId(QString::number(3000 + f));
        top->appendChild(level);
        levels << level;
        for (int i = 0; i < perFolder && f * perFolder + i < files; ++i) {
            const QString fileName = QStringLiteral("document %1.txt").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(root + QLatin1Char('/') + name + QLatin1Char('/') + fileName);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(QByteArray::number(i));
        }
        // The snapshot as the last sync left it: size and time of each file.
        QDirIterator it(root + QLatin1Char('/') + name, QDir::Files);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            auto* entry = new SnapshotEntry(level, info.fileName(), info.size(), info.lastModified());
            entry->setFolderId(level->folderId());
            entry->setDocumentId(QString::number(4000000 + levels.size() * 10000 + level->childCount()));
            entry->setIsize(info.size());
            level->appendChild(entry);
        }
    }

    SyncAnalyzer analyzer(nullptr, nullptr);
    QList<SyncRequest*> a, b, c, d;
    analyzer.init(&a, &b, &c, &d);
    int events = 0;
    auto pass = [&]() {
        for (SnapshotEntry* level : qAsConst(levels))
            analyzer.runLocalPass(&folder, level, nullptr, false);
        events += folder.localEvents()->count();
        folder.localEvents()->clear();
    };
    const QString command = QStringLiteral("find '%1' -printf '%s %T@\\n' >/dev/null").arg(root);
    auto find = [&]() { QProcess::execute(QStringLiteral("sh"), { QStringLiteral("-c"), command }); };

    // Warm the caches once for both.
    find();
    pass();
    events = 0;
    const double findMs = bestOf(find);
    const double passMs = bestOf(pass);
    std::printf("events found in the unchanged tree: %d\n", events);
    std::printf("local pass: %.1f ms\n", passMs);
    std::printf("find -printf '%%s %%T@': %.1f ms\n", findMs);
    std::printf("ratio local pass / find: %.2f (goal: at most 2)\n", passMs / findMs);
    return events == 0 ? 0 : 1;
}
