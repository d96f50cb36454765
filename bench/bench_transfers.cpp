// Moves a file up and down through UploadManager and DownloadManager and the
// same bytes through curl, against one quorvel-emulator process, in pairs
// that alternate which side goes first; then uploads under the speed limit.
// Prints, as the median of the pairs with their spread and the goal met:
// - upload: the client's rate over md5sum of the file followed by curl
//   sending the same 1 MiB segments with a connection per segment (the
//   client hashes every byte too; goal >= 0.9), and its CPU over theirs
//   (goal <= 1.5);
// - download: the client's rate over a curl GET of the same URL followed by
//   md5sum of the stored file (the client hashes every byte too; goal
//   >= 0.8), its CPU over theirs (goal <= 1.5), and the resident memory the
//   download added to the client's idle (goal <= 64 MiB);
// - the speed limit at 1000 and 5000 kB/s: the rate from the first progress
//   report to the one of the last byte over the asked one (goal within 1%),
//   and beside it the rate to the stored document (the service's work on
//   the whole document after the last byte included) with curl
//   --limit-rate's own figure for the same file, which includes it too.
// Every curl transfer is checked (exit status and HTTP status of each
// request): a peer that fails fails the benchmark.
//
// Usage: bench_transfers [MiB (256)] [pairs (3)] [seconds at each limit (10)] [down]
// "down" times the downloads alone: the client uploads the file once,
// untimed, and neither the upload pairs nor the speed limit run; "up" times
// the uploads alone (no downloads, no speed limit).

#include "pairedruns.h"
#include "profilewindow.h"
#include "api/download/downloadmanager.h"
#include "api/upload/uploadmanager.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/workerloops.h"
#include "../tests/api/transfers/spinuntil.h"
#include "emulatorprogram.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");
const qint64 MiB = 1048576;

QString md5OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(int(MiB), Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const int n = int(qMin<qint64>(left, block.size()));
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// Runs one transfer of a manager to its end; false on failure.
bool runTransfer(QuorvelRequest* started, QString* error, QString* documentId = nullptr)
{
    QPointer<QuorvelRequest> request = started;
    if (!request) {
        *error = QStringLiteral("did not start");
        return false;
    }
    bool done = false;
    bool ok = false;
    QObject::connect(request, &QuorvelRequest::uploadComplete, [&](CloudFileInfo* info) {
        if (documentId && info)
            *documentId = info->id();
        delete info;
        done = ok = true;
    });
    QObject::connect(request, qOverload<QString, bool>(&QuorvelRequest::success), [&](const QString&, bool failed) {
        done = true;
        ok = !failed;
    });
    QObject::connect(request, &QuorvelRequest::failed, [&](bool, bool, bool, const QString& code) {
        done = true;
        *error = code;
    });
    spinUntil([&]() { return done; }, 3600 * 1000);
    return ok;
}

// Peak resident size of this process (kB) since the last reset.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The HTTP status codes curl wrote, one a line, as it was told per transfer.
QList<int> codesIn(const QString& path)
{
    QFile file(path);
    QList<int> codes;
    if (!file.open(QIODevice::ReadOnly))
        return codes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            codes << line.trimmed().toInt();
    }
    return codes;
}

int runBench(const QStringList& args)
{
    const qint64 mib = args.size() > 1 ? args.at(1).toLongLong() : 256;
    const int pairs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3;
    const double limitSeconds = args.size() > 3 ? args.at(3).toDouble() : 10.0;
    const bool downOnly = args.value(4) == QLatin1String("down");
    const bool upOnly = args.value(4) == QLatin1String("up");
    const qint64 bytes = mib * MiB;

    QTemporaryDir dir;
    const QString caPath = EmulatorProgram::caPath(dir.path());
    QProcess emulator;
    const QString base = EmulatorProgram::start(emulator, dir.path(), kUser, kPassword);
    if (base.isEmpty()) {
        std::fprintf(stderr, "the emulator did not start\n");
        return 1;
    }
    const QString secret = Utility::digestHa1(kUser, kPassword);
    QuorvelUnthreaded client;
    if (!EmulatorProgram::signIn(client, base, kUser, secret)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QString userId = CloudProfile::instance()->value(QStringLiteral("userid"));
    const QString rootId = CloudProfile::instance()->homeDrive()->folderId();

    UploadManager* uploads = UploadManager::getInstance();
    DownloadManager* downloads = DownloadManager::getInstance();
    for (NetworkManager* manager : { static_cast<NetworkManager*>(uploads), static_cast<NetworkManager*>(downloads) }) {
        manager->setHost(base);
        manager->setUserAgent(QStringLiteral("bench_transfers"));
        manager->setCredentials(kUser, secret);
        manager->setSpeedLimit(0, true, false);
    }

    const QString payload = dir.filePath(QStringLiteral("payload.bin"));
    if (!writeRandomFile(payload, bytes))
        return 1;
    const QString payloadMd5 = md5OfFile(payload);
    std::printf("%lld MiB, emulator at %s\n", static_cast<long long>(mib), qPrintable(base));

    // The upload token curl's segments carry, got as the client gets it.
    QByteArray tokenAnswer;
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("--cacert"), caPath,
                                             QStringLiteral("--digest"), QStringLiteral("-u"),
                                             kUser + QLatin1Char(':') + secret,
                                             base + QStringLiteral("users/") + userId + QStringLiteral("/session") });
        curl.waitForFinished(30000);
        if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
            PairedRuns::fail("curl could not get an upload token");
        tokenAnswer = curl.readAllStandardOutput();
    }
    const QByteArray token = tokenAnswer.split('\'').value(1);
    if (token.isEmpty())
        PairedRuns::fail("no upload token in the answer");
    const QString segments = dir.filePath(QStringLiteral("segments"));
    QDir().mkpath(segments);
    {
        QFile source(payload);
        source.open(QIODevice::ReadOnly);
        for (qint64 first = 0; first < bytes; first += MiB) {
            QFile out(segments + QStringLiteral("/%1").arg(first / MiB));
            if (!out.open(QIODevice::WriteOnly) || out.write(source.read(MiB)) <= 0)
                PairedRuns::fail("cannot write curl's segments");
        }
    }
    // One section per segment; after "next" curl starts every option afresh,
    // so each section names the authority, the status output and the rest.
    auto curlUploadConfig = [&](int pair) {
        const QString path = dir.filePath(QStringLiteral("curl-upload-%1.conf").arg(pair));
        QFile config(path);
        config.open(QIODevice::WriteOnly);
        for (qint64 first = 0; first < bytes; first += MiB) {
            const qint64 last = qMin(bytes, first + MiB) - 1;
            const QString part = segments + QStringLiteral("/%1").arg(first / MiB);
            config.write("url = \"" + base.toUtf8() + "upload/" + rootId.toUtf8() + "/\"\n"
                         "cacert = \"" + caPath.toUtf8() + "\"\n"
                         "silent\n"
                         "data-binary = \"@" + part.toUtf8() + "\"\n"
                         "header = \"Content-Type: application/octet-stream\"\n"
                         "header = \"Content-Disposition: attachment; name=\\\"Filedata\\\"; filename=\\\"curl-"
                         + QByteArray::number(pair) + ".bin\\\"\"\n"
                         "header = \"X-Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last)
                         + '/' + QByteArray::number(bytes) + "\"\n"
                         "header = \"Session-ID: Kalvo-Session-curl-bench-" + QByteArray::number(pair) + "\"\n"
                         "header = \"Authorization: WRAP access_token=\\\"" + token + "\\\"\"\n"
                         "header = \"Connection: close\"\n"
                         "output = \"/dev/null\"\n"
                         "write-out = \"%{http_code}\\n\"\n");
            if (first + MiB < bytes)
                config.write("next\n");
        }
        return path;
    };
    auto checkCurlUpload = [&](const QString& codesFile) {
        const QList<int> codes = codesIn(codesFile);
        const int expected = int((bytes + MiB - 1) / MiB);
        if (codes.size() != expected)
            PairedRuns::fail("curl did not send every segment");
        for (int i = 0; i < codes.size(); ++i) {
            if (codes.at(i) != (i + 1 == codes.size() ? 200 : 201)) {
                std::fprintf(stderr, "segment %d: HTTP %d\n", i + 1, codes.at(i));
                PairedRuns::fail("curl's upload was refused");
            }
        }
    };

    std::printf("%lld MiB, %d pairs, emulator at %s\n", static_cast<long long>(mib), pairs, qPrintable(base));
    QString error;
    QStringList documentIds;
    QVector<PairedRuns::Cost> clientUp(pairs), curlUp(pairs), clientDown(pairs), curlDown(pairs);
    QVector<double> downloadAddedMiB(pairs);

    // ---- Uploads ----
    auto clientUpload = [&](int pair) {
        QString documentId;
        clientUp[pair] = PairedRuns::measure([&]() {
            const PairedRuns::ProfileWindow window("upload");
            if (!runTransfer(uploads->createNewRequest(payload, QStringLiteral("client-%1.bin").arg(pair), rootId,
                                                       new CloudFileInfo),
                             &error, &documentId))
                PairedRuns::fail(qPrintable(QStringLiteral("the client's upload failed: ") + error));
        });
        documentIds << documentId;
    };
    auto curlUpload = [&](int pair) {
        const QString config = curlUploadConfig(pair);
        const QString codes = dir.filePath(QStringLiteral("curl-upload-%1.codes").arg(pair));
        // The client must MD5 every byte it sends (the service checks the
        // whole document against it); a fair peer does the same work:
        // md5sum reads and hashes the file, then curl sends the segments.
        const QString digestOut = dir.filePath(QStringLiteral("curl-upload-%1.md5").arg(pair));
        curlUp[pair] = PairedRuns::runProgram({ QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("md5sum \"$1\" > \"$2\" && curl -K \"$3\""),
                                                QStringLiteral("md5sum-curl"), payload, digestOut, config },
                                              qPrintable(codes));
        checkCurlUpload(codes);
        QFile digestFile(digestOut);
        if (!digestFile.open(QIODevice::ReadOnly) || !digestFile.readAll().startsWith(payloadMd5.toLatin1()))
            PairedRuns::fail("md5sum gave another digest");
    };
    if (downOnly)
        clientUpload(0);
    else
        PairedRuns::inTurn(pairs, clientUpload, curlUpload);
    QDir(segments).removeRecursively();
    if (upOnly) {
        const double gibUp = double(bytes) / (1024.0 * MiB);
        PairedRuns::Ratios rate, cpu;
        for (int pair = 0; pair < pairs; ++pair) {
            std::printf("pair %d: upload client %.2f s %.1f CPU-s/GiB (%.1f page faults/MiB), curl %.2f s %.1f "
                        "CPU-s/GiB\n", pair + 1, clientUp.at(pair).wall, clientUp.at(pair).cpu / gibUp,
                        clientUp.at(pair).minorFaults / double(mib), curlUp.at(pair).wall, curlUp.at(pair).cpu / gibUp);
            rate.add(curlUp.at(pair).wall / clientUp.at(pair).wall);
            cpu.add(clientUp.at(pair).cpu / curlUp.at(pair).cpu);
        }
        rate.print("upload rate, client / curl", 0.9, true);
        cpu.print("upload CPU, client / curl", 1.5, false);
        emulator.terminate();
        emulator.waitForFinished(10000);
        return 0;
    }

    // ---- Downloads of the client's first upload ----
    const QString documentId = documentIds.value(0);
    const QString downloaded = dir.filePath(QStringLiteral("client-down.bin"));
    const QString curlTarget = dir.filePath(QStringLiteral("curl-down.bin"));
    PairedRuns::inTurn(pairs, [&](int pair) {
        auto* listed = new CloudFileInfo;
        listed->setName(QStringLiteral("client-down.bin"));
        listed->setMd5(payloadMd5);
        const qint64 idle = statusKiB("VmRSS:");
        if (!resetPeak())
            PairedRuns::fail("the peak resident size cannot be reset");
        clientDown[pair] = PairedRuns::measure([&]() {
            const PairedRuns::ProfileWindow window("download");
            if (!runTransfer(downloads->createNewRequest(downloaded, rootId, documentId, listed), &error))
                PairedRuns::fail(qPrintable(QStringLiteral("the client's download failed: ") + error));
        });
        downloadAddedMiB[pair] = (statusKiB("VmHWM:") - idle) / 1024.0;
        delete listed;
        if (md5OfFile(downloaded) != payloadMd5)
            PairedRuns::fail("the client's download differs");
        QFile::remove(downloaded);
    }, [&](int pair) {
        // The client must MD5 every byte it stores; a fair peer does the
        // same work: curl stores the file, md5sum reads it back and hashes
        // it (the shell and both programs are counted). The names go in as
        // arguments, never into the script.
        const QString digestOut = dir.filePath(QStringLiteral("curl-down.md5"));
        curlDown[pair] = PairedRuns::runProgram({ QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QStringLiteral("curl -s -f --cacert \"$1\" --digest -u \"$2\" "
                                                                 "-o \"$3\" \"$4\" && md5sum \"$3\""),
                                                  QStringLiteral("curl-md5sum"), caPath,
                                                  kUser + QLatin1Char(':') + secret, curlTarget,
                                                  base + QStringLiteral("documents/") + rootId + QLatin1Char('/')
                                                          + documentId + QStringLiteral("/1") },
                                                qPrintable(digestOut));
        QFile digestFile(digestOut);
        const QByteArray digestLine = digestFile.open(QIODevice::ReadOnly) ? digestFile.readAll() : QByteArray();
        if (md5OfFile(curlTarget) != payloadMd5 || !digestLine.startsWith(payloadMd5.toLatin1()))
            PairedRuns::fail("curl's download differs");
        QFile::remove(curlTarget);
    });

    const double gib = double(bytes) / (1024.0 * MiB);
    PairedRuns::Ratios upRate, upCpu, downRate, downCpu;
    double mostAdded = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        if (downOnly)
            std::printf("pair %d: download client %.2f s %.1f CPU-s/GiB (+%.1f MiB resident, %.1f page faults/MiB), "
                        "curl %.2f s %.1f CPU-s/GiB\n",
                        pair + 1, clientDown.at(pair).wall, clientDown.at(pair).cpu / gib, downloadAddedMiB.at(pair),
                        clientDown.at(pair).minorFaults / double(mib), curlDown.at(pair).wall,
                        curlDown.at(pair).cpu / gib);
        else
            std::printf("pair %d: upload client %.2f s %.1f CPU-s/GiB, curl %.2f s %.1f CPU-s/GiB | download "
                        "client %.2f s %.1f CPU-s/GiB (+%.1f MiB resident), curl %.2f s %.1f CPU-s/GiB\n",
                        pair + 1, clientUp.at(pair).wall, clientUp.at(pair).cpu / gib, curlUp.at(pair).wall,
                        curlUp.at(pair).cpu / gib, clientDown.at(pair).wall, clientDown.at(pair).cpu / gib,
                        downloadAddedMiB.at(pair), curlDown.at(pair).wall, curlDown.at(pair).cpu / gib);
        if (!downOnly) {
            upRate.add(curlUp.at(pair).wall / clientUp.at(pair).wall);
            upCpu.add(clientUp.at(pair).cpu / curlUp.at(pair).cpu);
        }
        downRate.add(curlDown.at(pair).wall / clientDown.at(pair).wall);
        downCpu.add(clientDown.at(pair).cpu / curlDown.at(pair).cpu);
        mostAdded = qMax(mostAdded, downloadAddedMiB.at(pair));
    }
    if (!downOnly) {
        upRate.print("upload rate, client / curl", 0.9, true);
        upCpu.print("upload CPU, client / curl", 1.5, false);
    }
    downRate.print("download rate, client / curl", 0.8, true);
    downCpu.print("download CPU, client / curl", 1.5, false);
    std::printf("%-34s at most %.1f MiB above idle, goal <= 64 MiB: %s\n", "download resident memory", mostAdded,
                mostAdded <= 64 ? "met" : "NOT met");

    // ---- The speed limit ----
    for (const qint64 limitKBps : { qint64(1000), qint64(5000) }) {
        if (downOnly)
            break;
        const qint64 rate = limitKBps * 1024;
        const QString limited = dir.filePath(QStringLiteral("limited.bin"));
        writeRandomFile(limited, qint64(rate * limitSeconds));
        PairedRuns::Ratios clientLimit, clientStored, curlLimit;
        PairedRuns::inTurn(pairs, [&](int pair) {
            uploads->setSpeedLimit(limitKBps, false, false);
            // The rate of the body: the bytes handed to the network between
            // the first progress report and the one that reaches the file's
            // size. The token exchange before is no part of it, and neither
            // is what the service does after the last byte: it reads the
            // whole stored document back for its MD5 (about 0.13 s for the
            // 50 MB at 5000 kB/s here, 1.3% of the run), which no limit of
            // the client's sending can make shorter.
            const qint64 size = QFileInfo(limited).size();
            QElapsedTimer sending;
            qint64 firstBytes = -1;
            qint64 allSentNs = -1;
            QuorvelRequest* request = uploads->createNewRequest(
                    limited, QStringLiteral("limited-%1-%2.bin").arg(limitKBps).arg(pair), rootId, new CloudFileInfo);
            if (request) {
                QObject::connect(request, &QuorvelRequest::progress, [&](qint64 sent, qint64) {
                    if (firstBytes < 0) {
                        sending.start();
                        firstBytes = sent;
                    }
                    if (sent == size && allSentNs < 0)
                        allSentNs = sending.nsecsElapsed();
                });
            }
            if (!runTransfer(request, &error) || firstBytes < 0 || allSentNs <= 0)
                PairedRuns::fail(qPrintable(QStringLiteral("the limited upload failed: ") + error));
            const double toTheEnd = sending.nsecsElapsed() / 1e9;
            const double allSent = allSentNs / 1e9;
            clientLimit.add(double(size - firstBytes) / allSent / double(rate));
            clientStored.add(double(size - firstBytes) / toTheEnd / double(rate));
            std::printf("limit %lld kB/s, pair %d: %lld bytes from the first progress report to the last byte "
                        "in %.3f s, to the stored document %.3f s\n", static_cast<long long>(limitKBps), pair + 1,
                        static_cast<long long>(size - firstBytes), allSent, toTheEnd);
            uploads->setSpeedLimit(0, true, false);
        }, [&](int pair) {
            const QString speed = dir.filePath(QStringLiteral("curl-limit.out"));
            PairedRuns::runProgram({ QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-f"),
                                     QStringLiteral("--cacert"), caPath, QStringLiteral("--digest"),
                                     QStringLiteral("-u"), kUser + QLatin1Char(':') + secret,
                                     QStringLiteral("--limit-rate"), QString::number(rate),
                                     QStringLiteral("-F"), QStringLiteral("Filedata=@%1;filename=curl-limited-%2.bin")
                                             .arg(limited).arg(pair),
                                     QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                     QStringLiteral("%{speed_upload}\n"),
                                     base + QStringLiteral("documents/") + rootId + QLatin1Char('/') },
                                   qPrintable(speed));
            QFile out(speed);
            out.open(QIODevice::ReadOnly);
            curlLimit.add(out.readAll().trimmed().toDouble() / double(rate));
        });
        const QByteArray label = "limit " + QByteArray::number(limitKBps) + " kB/s: ";
        clientLimit.print((label + "client rate / asked").constData(), 0.99, true);
        std::printf("%-34s (and at most 1.01: %s)\n", "", clientLimit.highest() <= 1.01 ? "met" : "NOT met");
        // Both figures below run to the stored document, the service's
        // read-back included: beside each other, not against the goal.
        std::printf("%-34s client to the stored document %.3f (%.3f-%.3f), curl --limit-rate %.3f (%.3f-%.3f)\n",
                    label.constData(), clientStored.median(), clientStored.lowest(), clientStored.highest(),
                    curlLimit.median(), curlLimit.lowest(), curlLimit.highest());
    }

    emulator.terminate();
    emulator.waitForFinished(10000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The memory policy of the real client: its large buffers come from
    // mappings of their own, which costs each transfer what it costs there.
    applyMemoryPolicy();
    applyWorkerLoopPolicy();
    QCoreApplication app(argc, argv);
    // The client's debug lines would cost it time curl does not spend.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The client's transfers run on its sync thread, a worker thread with
    // the loop such threads run there: so do they here.
    int result = 1;
    const QStringList args = app.arguments();
    QThread* sync = QThread::create([&]() { result = runBench(args); });
    QObject::connect(sync, &QThread::finished, &app, &QCoreApplication::quit);
    sync->start();
    app.exec();
    sync->wait();
    delete sync;
    return result;
}
