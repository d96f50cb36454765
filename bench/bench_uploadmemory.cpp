// Uploads many small files one after another through UploadManager against
// one quorvel-emulator process and prints the resident memory of the client
// (this process) and of the emulator every few hundred uploads: which side
// keeps memory per upload.
//
// Usage: bench_uploadmemory [uploads (1000)] [bytes per file (3000)]

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "api/upload/uploadmanager.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"
#include "../tests/api/transfers/spinuntil.h"
#include "emulatorprogram.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");

// Takes the figure from the VmRSS line of /proc/<pid>/status, so it works for this process and the
// emulator alike. Returns -1 if the file cannot be opened or has no such line, as for a process
// that has exited.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The prefix is six characters long: "VmRSS:   5120 kB" is cut to "5120 kB" after
        // trimming, and its first word gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs the event loop until the request reports its end, so uploads never overlap. Only
// uploadComplete sets ok: a failed signal, or no signal before the wait ends, returns false.
bool upload(UploadManager* uploads, const QString& path, const QString& name, const QString& folderId)
{
    QPointer<QuorvelRequest> request = uploads->createNewRequest(path, name, folderId, new CloudFileInfo);
    if (!request)
        return false;
    bool done = false;
    bool ok = false;
    // The handler deletes the info it receives; kept, one per upload would add to the client's own
    // figure.
    QObject::connect(request, &QuorvelRequest::uploadComplete, [&](CloudFileInfo* info) {
        delete info;
        done = ok = true;
    });
    QObject::connect(request, &QuorvelRequest::failed, [&](bool, bool, bool, const QString&) { done = true; });
    spinUntil([&]() { return done; }, 60000);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 1000;
    const int size = args.size() > 2 ? args.at(2).toInt() : 3000;

    // Declared before the emulator, so it is destroyed after it: on an early return the process is
    // ended before its directory is removed.
    QTemporaryDir dir;
    QProcess emulator;
    const QString base = EmulatorProgram::start(emulator, dir.path(), kUser, kPassword, false);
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
    const QString rootId = CloudProfile::instance()->homeDrive()->folderId();
    UploadManager* uploads = UploadManager::getInstance();
    uploads->setHost(base);
    uploads->setUserAgent(QStringLiteral("bench_uploadmemory"));
    uploads->setCredentials(kUser, secret);
    uploads->setSpeedLimit(0, true, false);

    // One file serves every upload; only the name given to the service changes.
    const QString payload = dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile file(payload);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'p'));
    }
    const qint64 emulatorPid = emulator.processId();
    std::printf("%d uploads of %d bytes\n%8s %12s %12s\n", count, size, "uploads", "client KiB", "emulator KiB");
    // Runs to count inclusive, so that a last row can follow the last upload: 1000 gives rows at
    // 0, 200 and so on to 1000, while 500 ends with the row at 400.
    for (int i = 0; i <= count; ++i) {
        if (i % 200 == 0) {
            QCoreApplication::processEvents();
            std::printf("%8d %12lld %12lld\n", i, static_cast<long long>(residentKiB(QCoreApplication::applicationPid())),
                        static_cast<long long>(residentKiB(emulatorPid)));
            std::fflush(stdout);
        }
        // Stopping at the first failure keeps each row's number equal to the uploads completed.
        if (i < count && !upload(uploads, payload, QStringLiteral("file-%1.bin").arg(i), rootId)) {
            std::fprintf(stderr, "upload %d failed\n", i);
            return 1;
        }
    }
    emulator.kill();
    emulator.waitForFinished(5000);
    return 0;
}
