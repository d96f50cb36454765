// Moves a file up and down through UploadManager and DownloadManager and the
// same bytes through curl, against one quorvel-emulator process, and prints
// the client's CPU seconds per GiB and wall time over curl's. Then uploads
// through the manager under a speed limit and prints the measured rate over
// the asked one.
//
// Usage: bench_transfers [MiB (1024)] [limit in kB/s (4096)] [seconds at the limit (10)]

#include "network/download/downloadmanager.h"
#include "network/upload/uploadmanager.h"
#include "network/quorvelrequest.h"
#include "network/quorvelunthreaded.h"
#include "quorvel/cloudfileinfo.h"
#include "quorvel/cloudprofile.h"
#include "utils/utility.h"
#include "../tests/transfers/spinuntil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");
const qint64 MiB = 1048576;

struct Cost
{
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds(const rusage& r)
{
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

// Runs a program to its end; its own CPU time and the wall time.
Cost runMeasured(const QStringList& argv)
{
    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> storage;
    std::vector<char*> args;
    for (const QString& a : argv)
        storage.append(a.toLocal8Bit());
    for (QByteArray& a : storage)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Cost cost;
    cost.wall = clock.elapsed() / 1000.0;
    cost.cpu = cpuSeconds(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    return cost;
}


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

void report(const char* what, const Cost& client, const Cost& curl, qint64 bytes)
{
    const double gib = double(bytes) / (1024.0 * MiB);
    std::printf("%-9s client %7.2f s wall %7.2f CPU-s/GiB | curl %7.2f s wall %7.2f CPU-s/GiB | "
                "CPU ratio %5.2f, wall ratio %5.2f\n",
                what, client.wall, client.cpu / gib, curl.wall, curl.cpu / gib,
                curl.cpu > 0 ? client.cpu / curl.cpu : 0.0, curl.wall > 0 ? client.wall / curl.wall : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 mib = args.size() > 1 ? args.at(1).toLongLong() : 1024;
    const qint64 limitKBps = args.size() > 2 ? args.at(2).toLongLong() : 4096;
    const double limitSeconds = args.size() > 3 ? args.at(3).toDouble() : 10.0;
    const qint64 bytes = mib * MiB;

    QTemporaryDir dir;
    const QString infoPath = dir.filePath(QStringLiteral("info"));
    const QString caPath = dir.filePath(QStringLiteral("ca.pem"));
    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emulator.start(QStringLiteral(QUORVEL_EMULATOR_PROGRAM),
                   { QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--account"),
                     kUser + QLatin1Char(':') + kPassword, QStringLiteral("--ca-out"), caPath,
                     QStringLiteral("--info-out"), infoPath });
    if (!spinUntil([&]() { return QFile::exists(infoPath); }, 30000)) {
        std::fprintf(stderr, "the emulator did not start\n");
        return 1;
    }
    QString base;
    {
        QFile info(infoPath);
        info.open(QIODevice::ReadOnly);
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("base="))
                base = QString::fromUtf8(line.mid(5));
        }
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(caPath));
    QSslConfiguration::setDefaultConfiguration(ssl);

    const QString secret = Utility::digestHa1(kUser, kPassword);
    QuorvelUnthreaded client;
    client.setHost(base);
    int status = 0;
    QObject::connect(&client, &QuorvelUnthreaded::connectStatus, [&](int s) { status = s; });
    client.login(kUser, secret, QString());
    if (!spinUntil([&]() { return status == 2; }, 30000)) {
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

    // ---- Through the managers ----
    QString error;
    Cost clientUp;
    QElapsedTimer clock;
    clock.start();
    double cpu = selfCpu();
    QString documentId;
    auto* info = new CloudFileInfo;
    if (!runTransfer(uploads->createNewRequest(payload, QStringLiteral("managers.bin"), rootId, info), &error,
                     &documentId)) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(error));
        return 1;
    }
    clientUp.wall = clock.elapsed() / 1000.0;
    clientUp.cpu = selfCpu() - cpu;

    Cost clientDown;
    const QString downloaded = dir.filePath(QStringLiteral("managers-down.bin"));
    {
        // The listing entry the sync engine would pass: stream count and MD5.
        auto* listed = new CloudFileInfo;
        listed->setName(QStringLiteral("managers-down.bin"));
        listed->setMd5(payloadMd5);
        clock.restart();
        cpu = selfCpu();
        if (!runTransfer(downloads->createNewRequest(downloaded, rootId, documentId, listed), &error)) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
            return 1;
        }
        clientDown.wall = clock.elapsed() / 1000.0;
        clientDown.cpu = selfCpu() - cpu;
        delete listed;
    }
    if (md5OfFile(downloaded) != payloadMd5) {
        std::fprintf(stderr, "the downloaded bytes differ\n");
        return 1;
    }
    QFile::remove(downloaded);

    // ---- The same bytes through curl ----
    QByteArray tokenAnswer;
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("--cacert"), caPath,
                                             QStringLiteral("--digest"), QStringLiteral("-u"),
                                             kUser + QLatin1Char(':') + secret,
                                             base + QStringLiteral("users/") + userId + QStringLiteral("/session") });
        curl.waitForFinished(30000);
        tokenAnswer = curl.readAllStandardOutput();
    }
    const QByteArray token = tokenAnswer.split('\'').value(1);
    const QString segments = dir.filePath(QStringLiteral("segments"));
    QDir().mkpath(segments);
    QFile config(dir.filePath(QStringLiteral("curl-upload.conf")));
    config.open(QIODevice::WriteOnly);
    {
        QFile source(payload);
        source.open(QIODevice::ReadOnly);
        for (qint64 first = 0; first < bytes; first += MiB) {
            const QByteArray chunk = source.read(MiB);
            const QString part = segments + QStringLiteral("/%1").arg(first / MiB);
            QFile out(part);
            out.open(QIODevice::WriteOnly);
            out.write(chunk);
            const qint64 last = first + chunk.size() - 1;
            config.write("url = \"" + base.toUtf8() + "upload/" + rootId.toUtf8() + "/\"\n"
                         "data-binary = \"@" + part.toUtf8() + "\"\n"
                         "header = \"Content-Type: application/octet-stream\"\n"
                         "header = \"Content-Disposition: attachment; name=\\\"Filedata\\\"; filename=\\\"curl.bin\\\"\"\n"
                         "header = \"X-Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last)
                         + '/' + QByteArray::number(bytes) + "\"\n"
                         "header = \"Session-ID: Kalvo-Session-curl-bench\"\n"
                         "header = \"Authorization: WRAP access_token=\\\"" + token + "\\\"\"\n"
                         "header = \"Connection: close\"\n"
                         "output = \"/dev/null\"\n");
            if (first + MiB < bytes)
                config.write("next\n");
        }
    }
    config.close();
    const Cost curlUp = runMeasured({ QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("--cacert"), caPath,
                                      QStringLiteral("-K"), config.fileName() });
    QDir(segments).removeRecursively();
    const QString curlDown = dir.filePath(QStringLiteral("curl-down.bin"));
    const Cost curlDownCost = runMeasured({ QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("--cacert"),
                                            caPath, QStringLiteral("--digest"), QStringLiteral("-u"),
                                            kUser + QLatin1Char(':') + secret, QStringLiteral("-o"), curlDown,
                                            base + QStringLiteral("documents/") + rootId + QLatin1Char('/')
                                                    + documentId + QStringLiteral("/1") });
    if (md5OfFile(curlDown) != payloadMd5)
        std::fprintf(stderr, "curl's download differs\n");
    QFile::remove(curlDown);

    report("upload", clientUp, curlUp, bytes);
    report("download", clientDown, curlDownCost, bytes);

    // ---- The speed limit ----
    const qint64 rate = limitKBps * 1024;
    const QString limited = dir.filePath(QStringLiteral("limited.bin"));
    writeRandomFile(limited, qint64(rate * limitSeconds));
    uploads->setSpeedLimit(limitKBps, false, false);
    // Timed from the first byte on its way (the token exchange before it is
    // no part of the rate) to the stored document.
    QElapsedTimer sending;
    QuorvelRequest* limitedRequest = uploads->createNewRequest(limited, QStringLiteral("limited.bin"), rootId,
                                                               new CloudFileInfo);
    if (limitedRequest) {
        QObject::connect(limitedRequest, &QuorvelRequest::progress, [&sending](qint64, qint64) {
            if (!sending.isValid())
                sending.start();
        });
    }
    if (!runTransfer(limitedRequest, &error) || !sending.isValid()) {
        std::fprintf(stderr, "limited upload failed: %s\n", qPrintable(error));
        return 1;
    }
    const double measured = double(QFileInfo(limited).size()) / (sending.elapsed() / 1000.0);
    const double ratio = measured / double(rate);
    std::printf("speed limit %lld kB/s: measured %.0f B/s, ratio %.4f (%s 2%%)\n",
                static_cast<long long>(limitKBps), measured, ratio, qAbs(ratio - 1.0) <= 0.02 ? "within" : "NOT within");

    emulator.terminate();
    emulator.waitForFinished(10000);
    return 0;
}
