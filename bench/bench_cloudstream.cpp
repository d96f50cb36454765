// How fast the client applies cloud changes in steady state: a live-sync
// folder, already synced, while another device adds small files to its
// cloud folder at a steady rate. The other device is one curl process
// posting each file whole, spaced by curl's own request rate (it speaks the
// protocol on its own: see firstsyncpeer.h); every one of its requests is
// checked, and a device that fails fails the benchmark.
//
// Per run, the device's rate is its files over the time from its start to
// its last answer; the client's rate is the files that reached the disk
// whole over the time from the device's start to the last of them. The
// client keeps pace when the ratio, client / device, is close to 1: the
// lag of its last file behind the device's adds no more than the fixed
// delay of one change. The runs are repeated (a new folder each) and the
// median ratio is printed with its spread and the goal (at least 0.9), with
// the lag of each file behind the moment the device was due to add it
// (median and largest). A file that never arrives (waited for up to a
// minute after the device's end) counts as not applied.
//
// Usage: bench_cloudstream [files/s (20)] [seconds (20)] [runs (3)]

#include "pairedruns.h"

#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/utility.h"
#include "benchclient.h"
#include "emulatorprogram.h"
#include "firstsyncpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace BenchClient;

namespace {

struct Outcome
{
    double deviceSeconds = 0;
    double clientSeconds = 0;
    int applied = 0;
    double medianLag = 0;
    double largestLag = 0;
};

// The device's files: small enough to go whole in one POST.
QList<FirstSyncPeer::Upload> makeUploads(const QString& dir, const QByteArray& folderId, int run, int count)
{
    QList<FirstSyncPeer::Upload> uploads;
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "s" + QByteArray::number(run) + '-' + QByteArray::number(i) + ".txt";
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name);
        QFile file(path);
        const int size = 200 + (i * 37) % 1500;
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, char('a' + i % 26))) != size)
            PairedRuns::fail("cannot write the device's files");
        uploads.append({ path, folderId, name });
    }
    return uploads;
}

Outcome streamOnce(const QString& dir, const FirstSyncPeer::Account& account, const QString& local,
                   const QByteArray& folderId, int run, int rate, int seconds)
{
    const int count = rate * seconds;
    const QList<FirstSyncPeer::Upload> uploads =
        makeUploads(dir + QStringLiteral("/device-%1").arg(run), folderId, run, count);
    const QString config = dir + QStringLiteral("/device-%1.conf").arg(run);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        PairedRuns::fail("cannot write the device's config");
    const QList<int> expected = FirstSyncPeer::writeMultipartOnly(file, account, uploads);
    file.close();

    QMap<QString, qint64> sizes;
    for (const FirstSyncPeer::Upload& upload : uploads)
        sizes.insert(QString::fromLatin1(upload.name), QFileInfo(upload.path).size());
    QMap<QString, double> arrived;

    QProcess device;
    device.setStandardOutputFile(dir + QStringLiteral("/device-%1.codes").arg(run));
    QElapsedTimer clock;
    clock.start();
    device.start(QStringLiteral("curl"), { QStringLiteral("--rate"), QStringLiteral("%1/s").arg(rate),
                                          QStringLiteral("-K"), config });
    if (!device.waitForStarted(10000))
        PairedRuns::fail("the device did not start");
    Outcome outcome;
    auto look = [&]() {
        const QMap<QString, qint64> present = filesIn(local);
        for (auto it = present.constBegin(); it != present.constEnd(); ++it) {
            if (!arrived.contains(it.key()) && sizes.value(it.key(), -1) == it.value())
                arrived.insert(it.key(), clock.nsecsElapsed() / 1e9);
        }
    };
    while (device.state() != QProcess::NotRunning && !device.waitForFinished(20)) {
        QCoreApplication::processEvents();
        look();
    }
    outcome.deviceSeconds = clock.nsecsElapsed() / 1e9;
    if (device.exitStatus() != QProcess::NormalExit || device.exitCode() != 0)
        PairedRuns::fail("the device's curl failed");
    QFile codes(dir + QStringLiteral("/device-%1.codes").arg(run));
    codes.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = codes.readAll().trimmed().split('\n');
    if (lines.size() != expected.size())
        PairedRuns::fail("the device did not add every file");
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().toInt() != expected.at(i)) {
            std::fprintf(stderr, "device request %d: HTTP %s\n", i + 1, lines.at(i).constData());
            PairedRuns::fail("a file of the device was refused");
        }
    }
    // The rest comes down after the device's end, for up to a minute.
    const double deadline = outcome.deviceSeconds + 60;
    while (arrived.size() < count && clock.nsecsElapsed() / 1e9 < deadline) {
        spinUntil([]() { return false; }, 20);
        look();
    }
    outcome.applied = arrived.size();
    QVector<double> lags;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(uploads.at(i).name);
        if (arrived.contains(name))
            lags << arrived.value(name) - double(i) / rate;
    }
    std::sort(lags.begin(), lags.end());
    outcome.medianLag = lags.isEmpty() ? 0 : lags.at(lags.size() / 2);
    outcome.largestLag = lags.isEmpty() ? 0 : lags.last();
    outcome.clientSeconds = arrived.size() < count ? clock.nsecsElapsed() / 1e9
                                                   : *std::max_element(arrived.constBegin(), arrived.constEnd());
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setUpApplication("bench_cloudstream");
    const QStringList args = app.arguments();
    const int rate = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 20;
    const int seconds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 20;
    const int runs = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 3;

    QTemporaryDir dir;
    QThread syncThread;
    syncThread.start();
    const QString serviceData = dir.filePath(QStringLiteral("service"));
    QDir().mkpath(serviceData);
    QProcess emulator;
    QuorvelUnthreaded client;
    const Service service = startService(emulator, client, serviceData);
    // Another device: its own user agent and client id.
    const FirstSyncPeer::Account account = peerAccount(service, "OtherDevice", "other-device");
    std::printf("another device adds %d files/s for %d s; %d runs\n", rate, seconds, runs);
    std::fflush(stdout);

    PairedRuns::Ratios ratios;
    QVector<double> clientRates;
    for (int run = 0; run < runs; ++run) {
        // A live folder of its own, synced once (its first file goes up and
        // makes the cloud folder), then left to follow the cloud.
        const QString local = dir.filePath(QStringLiteral("stream-%1").arg(run));
        QDir().mkpath(local);
        QFile seed(local + QStringLiteral("/seed.txt"));
        if (!seed.open(QIODevice::WriteOnly) || seed.write("seed") != 4)
            PairedRuns::fail("cannot write the seed file");
        seed.close();
        ClientRun clientRun(service, &syncThread, local, QStringLiteral("vmos://Documents/stream-%1").arg(run), 1);
        clientRun.syncOnce();
        const QByteArray folderId = clientRun.rootFolderId().toUtf8();
        if (folderId.isEmpty() || clientRun.documents().size() != 1)
            PairedRuns::fail("the live folder was not synced");
        const Outcome outcome = streamOnce(dir.path(), account, local, folderId, run, rate, seconds);
        const int count = rate * seconds;
        const double deviceRate = count / outcome.deviceSeconds;
        const double clientRate = outcome.applied / outcome.clientSeconds;
        ratios.add(clientRate / deviceRate);
        clientRates << clientRate;
        std::printf("run %d: device %d files in %.1f s (%.1f files/s) | client %d of them on the disk after %.1f s "
                    "(%.1f files/s), lag median %.2f s, largest %.2f s\n",
                    run + 1, count, outcome.deviceSeconds, deviceRate, outcome.applied, outcome.clientSeconds,
                    clientRate, outcome.medianLag, outcome.largestLag);
        std::fflush(stdout);
    }
    std::sort(clientRates.begin(), clientRates.end());
    std::printf("client applies %.1f files/s (median) against %d files/s added\n", clientRates.at(runs / 2), rate);
    ratios.print(qPrintable(QStringLiteral("stream of %1 files/s, client / device").arg(rate)), 0.9, true);
    emulator.terminate();
    emulator.waitForFinished(10000);
    syncThread.quit();
    syncThread.wait();
    return 0;
}
