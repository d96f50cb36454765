// Uploads a file through a ThrottledDevice to the local emulator at a fixed
// rate and prints how close the rate held: measured bytes per second over
// the asked ones. Usage: bench_throttleddevice [bytes-per-second] [seconds]

#include "api/quorvelunthreaded.h"
#include "api/throttleddevice.h"
#include "quorvelemulator.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// The device as the network layer reads it, timed from its first read to
// the read of its last byte. The upload's progress reports would do in
// another process; here they reach the main thread through its event
// queue, where the in-process emulator's work on the finished body (its
// MD5 of the whole upload) may come first and hold the last report back
// by a third of a second: one run in three measured 0.97 at 5 MB/s that
// way, with every byte read in time.
class TimedDevice : public ThrottledDevice
{
public:
    TimedDevice(const QString& path, const QString& name) : ThrottledDevice(path, name)
    {
        clock.start();
    }

    QElapsedTimer clock;
    qint64 total = 0;
    qint64 firstBytes = -1;
    qint64 firstNs = 0;
    qint64 lastNs = 0;
    int sends = 0;

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        const bool first = pos() == 0;
        const qint64 n = ThrottledDevice::readData(data, maxlen);
        if (n > 0 && first) { // a new send of the body
            ++sends;
            firstBytes = n;
            firstNs = clock.nsecsElapsed();
        }
        if (n > 0 && pos() == total)
            lastNs = clock.nsecsElapsed();
        return n;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 rate = args.size() > 1 ? args.at(1).toLongLong() : 200000;
    const double seconds = args.size() > 2 ? args.at(2).toDouble() : 3.0;

    QuorvelEmulator emulator;
    if (!emulator.start()) {
        std::fprintf(stderr, "emulator did not start\n");
        return 1;
    }
    emulator.trustCaInThisProcess();
    const QString user = QStringLiteral("bench");
    emulator.addAccount(user, QStringLiteral("secret"));
    const QString folderId = emulator.rootFolderId(user);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(65536, 'q');
        qint64 left = qint64(rate * seconds);
        while (left > 0) {
            const qint64 n = qMin<qint64>(left, block.size());
            file.write(block.constData(), n);
            left -= n;
        }
    }

    QuorvelUnthreaded client;
    client.setHost(emulator.baseUrl().toString());
    client.setCredentials(user, QuorvelEmulator::digestHa1(user, QStringLiteral("secret")));

    // Sign in first, so that the timed upload is sent once, already
    // authenticated, and not a second time after a challenge.
    {
        QEventLoop loop;
        QObject::connect(&client, &QuorvelUnthreaded::getRequestLoaded, &loop, &QEventLoop::quit);
        QObject::connect(&client, &QuorvelUnthreaded::getFailed, &loop, &QEventLoop::quit);
        client.get(emulator.baseUrl().toString() + QStringLiteral("folders/") + folderId);
        loop.exec();
    }

    auto* device = new TimedDevice(path, QStringLiteral("payload.bin"));
    device->setSpeedLimit(rate, false);
    if (!device->open(QIODevice::ReadOnly))
        return 1;
    device->close();
    device->total = device->size();

    QNetworkReply* reply = client.httpPostMultipartFile(
            emulator.baseUrl().toString() + QStringLiteral("documents/") + folderId + QLatin1Char('/'),
            device);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const double elapsed = (device->lastNs - device->firstNs) / 1e9;
    const qint64 bytes = device->total - device->firstBytes;
    const double measured = elapsed > 0 ? bytes / elapsed : 0;
    QTextStream out(stdout);
    out << "status " << status << ", sends " << device->sends << ", bytes " << bytes
        << " from the first read to the last byte in " << elapsed << " s\n";
    out << "asked " << rate << " B/s, measured " << qint64(measured) << " B/s, ratio "
        << QString::number(measured / double(rate), 'f', 4) << "\n";
    delete device;
    return status == 200 || status == 201 ? 0 : 2;
}
