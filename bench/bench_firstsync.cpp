// The first sync of a folder of many small files, through the real sync
// controller (on its own sync thread, with its database) against one
// quorvel-emulator process, beside one curl process making the same API
// calls one after another:
// - upload: a local folder of N files of 1-8 KiB is synced into a new cloud
//   folder; curl makes, per file, the requests the client makes (the name
//   query, then the multipart POST or the token request and the segment on
//   a connection of its own: see firstsyncpeer.h), each checked for its
//   status. The ratio to curl posting each file whole and nothing else is
//   printed too, labelled as such: that peer makes fewer calls;
// - download: a fresh home syncs that cloud folder down into an empty local
//   folder; curl fetches the same N documents by the same URLs and stores
//   each in a file of its own.
// Both sides' stored files are checked (count and sizes) after each run,
// outside the timing; a side that fails fails the benchmark.
// Each pair alternates which side goes first; per size the files/s of each
// side, and the median ratio client / curl with its spread and the goal
// (upload at least 0.5, download at least 0.8), are printed. The per-file cost is flat when the client's
// files/s holds from the smallest size to the largest.
//
// Usage: bench_firstsync [sizes, comma-separated (1000,4000)] [pairs (3)] [down]
// "down" times the downloads alone: the client uploads the folder once,
// untimed, and every pair downloads that one folder.
// (10,000 files take minutes per run; 50,000 much longer)

#include "pairedruns.h"
#include "profilewindow.h"

#include "records/localdb/sqmanager.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/utility.h"
#include "../tests/api/transfers/spinuntil.h"
#include "benchclient.h"
#include "emulatorprogram.h"
#include "firstsyncpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace BenchClient;

namespace {

// Both sides must have stored every file whole: a side that brought fewer
// files, or shorter ones, did less work than the other and gives no ratio.
// The names are unique over the ten folders.
void checkStored(const QString& root, const QMap<QString, qint64>& expected, const char* what)
{
    const QMap<QString, qint64> stored = filesIn(root);
    if (stored != expected) {
        int missing = 0;
        int wrongSize = 0;
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (!stored.contains(it.key()))
                ++missing;
            else if (stored.value(it.key()) != it.value())
                ++wrongSize;
        }
        std::fprintf(stderr, "%s: %d files stored, %d expected, %d missing, %d of another size\n", what,
                     int(stored.size()), int(expected.size()), missing, wrongSize);
        PairedRuns::fail("a side did not store every file whole");
    }
}

// N files of 1-8 KiB in ten folders.
void makeFiles(const QString& root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i % 10);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        const int size = 1024 + (i * 7919) % (7 * 1024);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, char('a' + i % 26))) != size)
            PairedRuns::fail("cannot write the local files");
    }
}

// Runs one curl process over a config of sections and checks the status
// of every request it made against the one expected of it, in order.
PairedRuns::Cost runCurlCost(const QString& config, const QString& codesFile, const QList<int>& expected)
{
    const PairedRuns::Cost cost = PairedRuns::runProgram({ QStringLiteral("curl"), QStringLiteral("-K"), config },
                                                         qPrintable(codesFile));
    QFile file(codesFile);
    file.open(QIODevice::ReadOnly);
    int count = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (count >= expected.size() || line.trimmed().toInt() != expected.at(count)) {
            std::fprintf(stderr, "curl request %d: HTTP %s, expected %d\n", count + 1, line.constData(),
                         count < expected.size() ? expected.at(count) : 0);
            PairedRuns::fail("a request of curl was refused");
        }
        ++count;
    }
    if (count != expected.size())
        PairedRuns::fail("curl did not make every request");
    return cost;
}

double runCurl(const QString& config, const QString& codesFile, const QList<int>& expected)
{
    return runCurlCost(config, codesFile, expected).wall;
}

QByteArray commonSection(const Service& service)
{
    return "cacert = \"" + service.caPath.toUtf8() + "\"\n"
           "silent\n"
           "digest\n"
           "user = \"" + kUser.toUtf8() + ':' + service.secret.toUtf8() + "\"\n"
           "write-out = \"%{http_code}\\n\"\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setUpApplication("bench_firstsync");
    const QStringList args = app.arguments();
    QList<int> sizes;
    for (const QString& size : (args.size() > 1 ? args.at(1) : QStringLiteral("1000,4000")).split(QLatin1Char(',')))
        sizes << size.toInt();
    const int pairs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3;
    const bool downOnly = args.value(3) == QLatin1String("down");

    // Each size runs in a process of its own, with a fresh service: what a
    // service holds from the runs of the smaller sizes would slow both sides
    // alike and hide the client's own per-file cost.
    if (sizes.size() > 1) {
        QList<double> upRates;
        QList<double> downRates;
        for (int size : sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        { QString::number(size), QString::number(pairs), downOnly ? QStringLiteral("down") : QString() });
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                PairedRuns::fail("the run of one size failed");
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("rates ")) {
                    const QList<QByteArray> parts = line.split(' ');
                    upRates << parts.value(1).toDouble();
                    downRates << parts.value(2).toDouble();
                } else if (!line.isEmpty()) {
                    std::printf("%s\n", line.constData());
                }
            }
            std::fflush(stdout);
        }
        if (upRates.size() != sizes.size())
            PairedRuns::fail("a size gave no rates");
        std::printf("flatness, files/s at %d over files/s at %d: upload %.2f, download %.2f (1.00 is flat)\n",
                    sizes.last(), sizes.first(), upRates.last() / upRates.first(),
                    downRates.last() / downRates.first());
        return 0;
    }

    QTemporaryDir dir;
    QThread syncThread;
    syncThread.start();
    std::printf("sizes:");
    for (int size : sizes)
        std::printf(" %d", size);
    std::printf("; %d pairs; a fresh emulator per size%s\n", pairs, downOnly ? "; downloads alone" : "");
    std::fflush(stdout);

    for (int files : sizes) {
        const QString serviceData = dir.filePath(QStringLiteral("service-%1").arg(files));
        QDir().mkpath(serviceData);
        QProcess emulator;
        QuorvelUnthreaded client;
        const Service service = startService(emulator, client, serviceData);

        const QString source = dir.filePath(QStringLiteral("source-%1").arg(files));
        makeFiles(source, files);
        QStringList sourceFiles;
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            sourceFiles << it.next();
        sourceFiles.sort();
        QMap<QString, qint64> sourceSizes;
        for (const QString& file : qAsConst(sourceFiles))
            sourceSizes.insert(QFileInfo(file).fileName(), QFileInfo(file).size());

        QVector<double> upClient(pairs), upCurl(pairs), upPlain(pairs), downClient(pairs), downCurl(pairs);
        // CPU seconds of the downloads: the client's process (every thread
        // of it, the emulator not) and curl's.
        QVector<double> downClientCpu(pairs), downCurlCpu(pairs);
        // The stored files stay until every pair has run: a file system
        // without a journal passes over the inodes freed in the last seconds
        // when it makes a file, so a thousand files removed just before one
        // side's run cost that side (in the kernel) what the other did not
        // pay.
        QStringList storedFolders;
        QList<Document> documents;
        // Each curl peer posts into ten empty cloud folders of its own per
        // pair, as the client fills ten new ones: made beforehand by a
        // client run ("c<pair>" for the peer making the client's calls,
        // "m<pair>" for the multipart-only one).
        QVector<QStringList> curlFolders(pairs);
        QVector<QStringList> plainFolders(pairs);
        {
            const QString local = dir.filePath(QStringLiteral("curl-targets-%1").arg(files));
            for (int pair = 0; pair < pairs; ++pair) {
                for (int d = 0; d < 10; ++d) {
                    QDir().mkpath(local + QStringLiteral("/c%1/d%2").arg(pair).arg(d));
                    QDir().mkpath(local + QStringLiteral("/m%1/d%2").arg(pair).arg(d));
                }
            }
            ClientRun run(service, &syncThread, local, QStringLiteral("vmos://Documents/curl-targets-%1").arg(files));
            run.syncOnce();
            const QMap<QString, QPair<QString, QString>> rows = run.folders();
            // Sorted by the folder's name, so that file i goes into "d<i % 10>".
            QVector<QMap<QString, QString>> byName(pairs), plainByName(pairs);
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
                const QString parentName = rows.value(it.value().second).first;
                if (!it.value().first.startsWith(QLatin1Char('d')) || parentName.size() < 2)
                    continue;
                const int pair = parentName.mid(1).toInt();
                if (pair < 0 || pair >= pairs)
                    continue;
                if (parentName.startsWith(QLatin1Char('c')))
                    byName[pair].insert(it.value().first, it.key());
                else if (parentName.startsWith(QLatin1Char('m')))
                    plainByName[pair].insert(it.value().first, it.key());
            }
            for (int pair = 0; pair < pairs; ++pair) {
                curlFolders[pair] = byName.at(pair).values();
                plainFolders[pair] = plainByName.at(pair).values();
                if (curlFolders.at(pair).size() != 10 || plainFolders.at(pair).size() != 10)
                    PairedRuns::fail("curl's cloud folders were not made");
            }
        }
        const FirstSyncPeer::Account account =
            peerAccount(service, "QuorvelSyncBench", Utility::xClientId.toUtf8());
        // The upload token the peer's segments carry, fetched by curl
        // before each of its runs, outside the timing (see firstsyncpeer.h):
        // the service keeps a used token, not one the client's runs between
        // have pushed out with a thousand newer ones.
        auto fetchToken = [&]() {
            const QString config = dir.filePath(QStringLiteral("curl-token.conf"));
            const QString answer = dir.filePath(QStringLiteral("curl-token.answer"));
            QFile file(config);
            file.open(QIODevice::WriteOnly);
            file.write(FirstSyncPeer::tokenRequest(account, QFile::encodeName(answer)));
            file.close();
            runCurl(config, dir.filePath(QStringLiteral("curl-token.codes")), { 200 });
            QFile body(answer);
            body.open(QIODevice::ReadOnly);
            const QByteArray token = FirstSyncPeer::tokenOf(body.readAll());
            if (token.isEmpty())
                PairedRuns::fail("no upload token for curl");
            return token;
        };
        for (int pair = 0; pair < pairs; ++pair) {
            const QString cloudPath = QStringLiteral("vmos://Documents/up-%1-%2").arg(files).arg(downOnly ? 0 : pair);
            // The upload pair.
            auto clientUp = [&]() {
                const QString local = dir.filePath(QStringLiteral("up-%1-%2").arg(files).arg(pair));
                QDir().mkpath(local);
                for (const QString& file : qAsConst(sourceFiles)) {
                    const QString target = local + file.mid(source.size());
                    QDir().mkpath(QFileInfo(target).absolutePath());
                    QFile::copy(file, target);
                }
                ClientRun run(service, &syncThread, local, cloudPath);
                upClient[pair] = run.syncOnce();
                if (run.documents().size() != files)
                    PairedRuns::fail("the client's upload did not store every file");
            };
            auto uploadsInto = [&](const QStringList& folders, const char* prefix) {
                QList<FirstSyncPeer::Upload> uploads;
                for (int i = 0; i < sourceFiles.size(); ++i)
                    uploads.append({ sourceFiles.at(i), folders.at(i % 10).toUtf8(),
                                     QByteArray(prefix) + QByteArray::number(files) + '-' + QByteArray::number(pair)
                                         + '-' + QByteArray::number(i) + ".txt" });
                return uploads;
            };
            // curl making the client's calls, one after another.
            auto curlUp = [&]() {
                const QString config = dir.filePath(QStringLiteral("curl-up.conf"));
                QFile file(config);
                file.open(QIODevice::WriteOnly);
                const QList<int> expected = FirstSyncPeer::writeSameCalls(
                    file, account, uploadsInto(curlFolders.at(pair), "curl-"), fetchToken(),
                    "curl-" + QByteArray::number(files) + '-' + QByteArray::number(pair));
                file.close();
                upCurl[pair] = runCurl(config, dir.filePath(QStringLiteral("curl-up.codes")), expected);
            };
            // curl posting each file whole and nothing else.
            auto plainUp = [&]() {
                const QString config = dir.filePath(QStringLiteral("curl-plain.conf"));
                QFile file(config);
                file.open(QIODevice::WriteOnly);
                const QList<int> expected =
                    FirstSyncPeer::writeMultipartOnly(file, account, uploadsInto(plainFolders.at(pair), "plain-"));
                file.close();
                upPlain[pair] = runCurl(config, dir.filePath(QStringLiteral("curl-plain.codes")), expected);
            };
            if (downOnly) {
                if (pair == 0)
                    clientUp();
            } else if (pair % 2 == 0) {
                clientUp();
                curlUp();
                plainUp();
            } else {
                plainUp();
                curlUp();
                clientUp();
            }
            // The download pair: the folder the client uploaded.
            const bool clientFirst = pair % 2 == 1;
            auto clientDown = [&]() {
                const QString local = dir.filePath(QStringLiteral("down-%1-%2").arg(files).arg(pair));
                QDir().mkpath(local);
                ClientRun run(service, &syncThread, local, cloudPath);
                const double cpu = PairedRuns::selfCpu();
                {
                    const PairedRuns::ProfileWindow window("download");
                    downClient[pair] = run.syncOnce();
                }
                downClientCpu[pair] = PairedRuns::selfCpu() - cpu;
                checkStored(local, sourceSizes, "the client's download");
                documents = run.documents();
                storedFolders << local;
            };
            auto curlDown = [&]() {
                if (documents.size() != files)
                    PairedRuns::fail("no document list for curl");
                // curl stores each document as a file of its own, as the
                // client does (not durably: curl does not flush).
                const QString local = dir.filePath(QStringLiteral("curl-down-%1-%2").arg(files).arg(pair));
                QDir().mkpath(local);
                const QString config = dir.filePath(QStringLiteral("curl-down.conf"));
                QFile file(config);
                file.open(QIODevice::WriteOnly);
                for (int i = 0; i < documents.size(); ++i) {
                    const Document& document = documents.at(i);
                    if (i > 0)
                        file.write("next\n");
                    file.write("url = \"" + service.base.toUtf8() + "documents/" + document.folderId.toUtf8() + '/'
                               + document.id.toUtf8() + "/1\"\n" + commonSection(service) + "output = \""
                               + QFile::encodeName(local + QLatin1Char('/') + document.name) + "\"\n");
                }
                file.close();
                QList<int> expected;
                for (int i = 0; i < documents.size(); ++i)
                    expected << 200;
                const PairedRuns::Cost cost =
                    runCurlCost(config, dir.filePath(QStringLiteral("curl-down.codes")), expected);
                downCurl[pair] = cost.wall;
                downCurlCpu[pair] = cost.cpu;
                checkStored(local, sourceSizes, "curl's download");
                storedFolders << local;
            };
            // curl needs the document ids a client's run found: in the
            // first pair the client goes first, later ones alternate (curl
            // takes the ids of the previous pair's download, which are of
            // another folder of the same files).
            if (clientFirst || documents.isEmpty()) {
                clientDown();
                curlDown();
            } else {
                curlDown();
                clientDown();
            }
            if (downOnly)
                std::printf("%d files, pair %d: download client %.1f s %.2f CPU-ms/file, curl %.1f s %.2f CPU-ms/file\n",
                            files, pair + 1, downClient.at(pair), 1000 * downClientCpu.at(pair) / files,
                            downCurl.at(pair), 1000 * downCurlCpu.at(pair) / files);
            else
                std::printf("%d files, pair %d: upload client %.1f s, curl %.1f s (multipart only %.1f s) | download "
                            "client %.1f s %.2f CPU-ms/file, curl %.1f s %.2f CPU-ms/file\n",
                            files, pair + 1, upClient.at(pair), upCurl.at(pair), upPlain.at(pair),
                            downClient.at(pair), 1000 * downClientCpu.at(pair) / files, downCurl.at(pair),
                            1000 * downCurlCpu.at(pair) / files);
            std::fflush(stdout);
        }
        PairedRuns::Ratios up, upAgainstPlain, down;
        QVector<double> upRates, downRates;
        for (int pair = 0; pair < pairs; ++pair) {
            if (!downOnly) {
                up.add(upCurl.at(pair) / upClient.at(pair));
                upAgainstPlain.add(upPlain.at(pair) / upClient.at(pair));
                upRates << files / upClient.at(pair);
            }
            down.add(downCurl.at(pair) / downClient.at(pair));
            downRates << files / downClient.at(pair);
        }
        std::sort(downRates.begin(), downRates.end());
        if (downOnly) {
            std::printf("%d files: client download %.1f files/s (median)\n", files, downRates.at(pairs / 2));
            std::printf("rates 0 %f\n", downRates.at(pairs / 2));
        } else {
            std::sort(upRates.begin(), upRates.end());
            std::printf("%d files: client upload %.1f files/s, download %.1f files/s (medians)\n", files,
                        upRates.at(pairs / 2), downRates.at(pairs / 2));
            std::printf("rates %f %f\n", upRates.at(pairs / 2), downRates.at(pairs / 2));
            up.print(qPrintable(QStringLiteral("%1 files upload, client / curl").arg(files)), 0.5, true);
            // Not the goal's peer: curl posting each file whole makes fewer and
            // cheaper calls than the client must (no name query, no token, no
            // connection per segment).
            std::printf("%-34s median %6.3f (%.3f-%.3f over %d pairs), no goal: fewer calls than the client's\n",
                        qPrintable(QStringLiteral("%1 files upload, client / multipart-only curl").arg(files)),
                        upAgainstPlain.median(), upAgainstPlain.lowest(), upAgainstPlain.highest(),
                        upAgainstPlain.count());
        }
        down.print(qPrintable(QStringLiteral("%1 files download, client / curl").arg(files)), 0.8, true);
        for (const QString& stored : qAsConst(storedFolders))
            QDir(stored).removeRecursively();
        emulator.terminate();
        emulator.waitForFinished(10000);
    }
    syncThread.quit();
    syncThread.wait();
    return 0;
}
