// What the updates of a large live folder cost while another device keeps
// changing it: a two-way live folder of FILES documents (more than one
// listing page), synced, then for SECONDS the disk edits one file EDITS
// times a second while another device changes the folder CHANGES times a
// second (rewrites other files, adds a file and removes it again, in turn). Counted at the service (the emulator, in this
// process): the pages of the folder's listings, the queries for one
// document by its name (an update's check of the version it replaces), and
// at the end how many disk edits reached the cloud and
// how many conflict copies the folder holds (none is due: no file is
// written on both sides).
//
// Usage: bench_busyfolder [files (1200)] [seconds (60)] [changes/s (6)] [edits/s (1)]

#include "benchclient.h"

#include "quorvelemulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace BenchClient;

namespace {

QString fileName(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}

bool isNameQuery(const QByteArray& body)
{
    QDomDocument document;
    if (!document.setContent(body))
        return false;
    return document.elementsByTagName(QStringLiteral("query")).at(0).toElement().text().startsWith(
        QLatin1String("title:'"));
}

int conflictCopies(const QStringList& names)
{
    int copies = 0;
    for (const QString& name : names)
        copies += name.contains(QLatin1String(" (Conflicted from ")) ? 1 : 0;
    return copies;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setUpApplication("bench_busyfolder");
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? qMax(2, args.at(1).toInt()) : 1200;
    const int seconds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 60;
    const double changes = args.size() > 3 ? qMax(0.1, args.at(3).toDouble()) : 6;
    const double edits = args.size() > 4 ? qMax(0.1, args.at(4).toDouble()) : 1;

    QuorvelEmulator emu;
    if (!emu.start())
        PairedRuns::fail("the emulator did not start");
    emu.trustCaInThisProcess();
    emu.addAccount(kUser, kPassword);
    QuorvelUnthreaded client;
    Service service;
    service.base = emu.baseUrl().toString();
    signInToService(client, service);

    // The folder's documents, all in the cloud; the first sync brings them.
    const QString cloudPath = QStringLiteral("vmos://Documents/Busy");
    emu.makeFolder(kUser, cloudPath);
    for (int i = 0; i < files; ++i)
        emu.putFile(kUser, cloudPath + QLatin1Char('/') + fileName(i), "first " + QByteArray::number(i));
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("Busy"));
    QDir().mkpath(local);
    QThread syncThread;
    syncThread.start();
    {
        ClientRun run(service, &syncThread, local, cloudPath, 1);
        run.followDisk();
        const double first = run.syncOnce();
        if (filesIn(local).size() != files)
            PairedRuns::fail("the folder did not come down whole");
        std::printf("%d files synced in %.1f s; for %d s the disk edits %.1f files/s, another device changes "
                    "%.1f times/s\n",
                    files, first, seconds, edits, changes);
        std::fflush(stdout);
        spinUntil([]() { return false; }, 3000);

        // The disk edits the first half of the files, the other device the
        // second half: no file is written on both sides.
        const int half = files / 2;
        int edited = 0;
        int rewritten = 0;
        QMap<QString, QByteArray> editedTo;
        QTimer diskTimer;
        QObject::connect(&diskTimer, &QTimer::timeout, [&]() {
            const QString name = fileName(edited % half);
            const QByteArray bytes = "edited here " + QByteArray::number(edited);
            QFile file(local + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
                editedTo.insert(name, bytes);
            ++edited;
        });
        // The other device rewrites a file, adds one and removes the one it
        // added, in turn: the folder's total moves all the time.
        QTimer deviceTimer;
        QObject::connect(&deviceTimer, &QTimer::timeout, [&]() {
            const QString added = cloudPath + QStringLiteral("/added %1.txt").arg(rewritten / 3);
            if (rewritten % 3 == 0) {
                emu.putFile(kUser, cloudPath + QLatin1Char('/') + fileName(half + (rewritten / 3) % (files - half)),
                            "rewritten there " + QByteArray::number(rewritten));
            } else if (rewritten % 3 == 1) {
                emu.putFile(kUser, added, "added there");
            } else {
                emu.removeItem(kUser, added);
            }
            ++rewritten;
        });
        emu.clearRequests();
        QElapsedTimer clock;
        clock.start();
        diskTimer.start(int(1000 / edits));
        deviceTimer.start(int(1000 / changes));
        spinUntil([&]() { return clock.elapsed() >= qint64(seconds) * 1000; }, seconds * 1000 + 1000);
        diskTimer.stop();
        deviceTimer.stop();
        const double minutes = clock.nsecsElapsed() / 60e9;

        int pages = 0;
        int nameQueries = 0;
        QMap<QString, int> operations;
        for (const QuorvelEmulator::Request& request : emu.requests())
            ++operations[request.operation];
        std::printf("requests during the stream:");
        for (auto it = operations.constBegin(); it != operations.constEnd(); ++it)
            std::printf(" %s %d", qPrintable(it.key()), it.value());
        std::printf("\n");
        for (const QuorvelEmulator::Request& request : emu.requests()) {
            if (request.operation != QLatin1String("queryFolder"))
                continue;
            if (isNameQuery(request.body))
                ++nameQueries;
            else
                ++pages;
        }

        // The client catches up (for up to a minute).
        auto arrived = [&]() {
            int count = 0;
            for (auto it = editedTo.constBegin(); it != editedTo.constEnd(); ++it)
                count += emu.fileContent(kUser, cloudPath + QLatin1Char('/') + it.key()) == it.value() ? 1 : 0;
            return count;
        };
        spinUntil([&]() { return arrived() == editedTo.size(); }, 60000);
        const int copiesOnDisk = conflictCopies(filesIn(local).keys());
        const int copiesInCloud = conflictCopies(emu.tree(kUser, cloudPath));
        std::printf("listing pages: %d in %.2f min, %.1f a minute\n", pages, minutes, pages / minutes);
        std::printf("one-document queries: %d for %d disk edits (%d files), %.1f a minute\n", nameQueries, edited,
                    int(editedTo.size()), nameQueries / minutes);
        std::printf("disk edits in the cloud: %d of %d files | conflict copies: %d on the disk, %d in the cloud "
                    "(other device's changes: %d)\n",
                    arrived(), int(editedTo.size()), copiesOnDisk, copiesInCloud, rewritten);
        std::fflush(stdout);
    }
    syncThread.quit();
    syncThread.wait();
    return 0;
}
