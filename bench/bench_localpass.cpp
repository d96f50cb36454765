// The local pass over an unchanged tree: 100,000 files in 100 folders, a
// snapshot that knows each of them, and every level analysed as a sync run
// does. The pass and `find DIR -printf '%s %T@\n' >/dev/null` on the same
// tree (the same stat of every file) run in turn; each pair gives the ratio
// pass / find, and the median ratio is printed with its spread and the goal
// (at most 2).
// Usage: bench_localpass [files] [folders] [pairs]

#include "engine/controllers/syncanalyzer.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include "pairedruns.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int folders = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const int pairs = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 7;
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
    auto find = [&]() { PairedRuns::runProgram({ QStringLiteral("sh"), QStringLiteral("-c"), command }); };

    // Warm the caches once for both.
    find();
    pass();
    if (events != 0) {
        std::fprintf(stderr, "the unchanged tree gave %d events\n", events);
        return 1;
    }
    QVector<double> passTimes(pairs);
    QVector<double> findTimes(pairs);
    PairedRuns::inTurn(pairs, [&](int pair) { passTimes[pair] = PairedRuns::measure(pass).wall; },
                       [&](int pair) { findTimes[pair] = PairedRuns::measure(find).wall; });
    PairedRuns::Ratios ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        std::printf("pair %d: local pass %.1f ms, find -printf %.1f ms\n", pair + 1, passTimes.at(pair) * 1000,
                    findTimes.at(pair) * 1000);
        ratios.add(passTimes.at(pair) / findTimes.at(pair));
    }
    std::printf("events found in the unchanged tree: %d\n", events);
    ratios.print("local pass / find -printf", 2.0, false);
    return events == 0 ? 0 : 1;
}
