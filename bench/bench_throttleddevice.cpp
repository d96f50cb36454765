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

    auto* device = new ThrottledDevice(path, QStringLiteral("payload.bin"));
    device->setSpeedLimit(rate, false);
    if (!device->open(QIODevice::ReadOnly))
        return 1;
    device->close();

    QElapsedTimer clock;
    qint64 firstBytes = -1, lastBytes = 0, firstMs = 0, lastMs = 0, previous = -1;
    int sends = 0;
    QNetworkReply* reply = client.httpPostMultipartFile(
            emulator.baseUrl().toString() + QStringLiteral("documents/") + folderId + QLatin1Char('/'),
            device);
    clock.start();
    QObject::connect(reply, &QNetworkReply::uploadProgress, [&](qint64 sent, qint64) {
        if (sent <= 0)
            return;
        if (sent < previous || firstBytes < 0) { // a new send of the body
            ++sends;
            firstBytes = sent;
            firstMs = clock.elapsed();
        }
        previous = lastBytes = sent;
        lastMs = clock.elapsed();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const double elapsed = (lastMs - firstMs) / 1000.0;
    const double measured = elapsed > 0 ? (lastBytes - firstBytes) / elapsed : 0;
    QTextStream out(stdout);
    out << "status " << status << ", sends " << sends << ", bytes " << lastBytes << " in "
        << elapsed << " s\n";
    out << "asked " << rate << " B/s, measured " << qint64(measured) << " B/s, ratio "
        << QString::number(measured / double(rate), 'f', 4) << "\n";
    delete device;
    return status == 200 || status == 201 ? 0 : 2;
}
