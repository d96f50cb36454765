#ifndef BENCH_EMULATORPROGRAM_H
#define BENCH_EMULATORPROGRAM_H

// The emulator program a benchmark measures against: started on a folder of
// its own (its data, CA and address file inside), its CA trusted in this
// process, and a client signed in to its one account.

#include "api/quorvelunthreaded.h"
#include "../tests/api/transfers/spinuntil.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace EmulatorProgram {

inline QString caPath(const QString& folder)
{
    return folder + QStringLiteral("/ca.pem");
}

// The service's API root, or empty when it did not start within 30 s.
inline QString start(QProcess& emulator, const QString& folder, const QString& user, const QString& password,
                     bool quiet = qEnvironmentVariableIsEmpty("BENCH_EMULATOR_LOG"))
{
    const QString infoPath = folder + QStringLiteral("/info");
    if (quiet) {
        emulator.setStandardErrorFile(QProcess::nullDevice());
        emulator.setStandardOutputFile(QProcess::nullDevice());
    } else {
        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    emulator.start(QStringLiteral(QUORVEL_EMULATOR_PROGRAM),
                   { QStringLiteral("--data"), folder + QStringLiteral("/data"), QStringLiteral("--account"),
                     user + QLatin1Char(':') + password, QStringLiteral("--ca-out"), caPath(folder),
                     QStringLiteral("--info-out"), infoPath });
    if (!spinUntil([&]() { return QFile::exists(infoPath); }, 30000))
        return QString();
    QString base;
    QFile info(infoPath);
    info.open(QIODevice::ReadOnly);
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("base="))
            base = QString::fromUtf8(line.mid(5));
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(caPath(folder)));
    QSslConfiguration::setDefaultConfiguration(ssl);
    return base;
}

// False when the service did not accept the account within 30 s.
inline bool signIn(QuorvelUnthreaded& client, const QString& base, const QString& user, const QString& secret)
{
    client.setHost(base);
    int status = 0;
    QObject::connect(&client, &QuorvelUnthreaded::connectStatus, [&](int s) { status = s; });
    client.login(user, secret, QString());
    return spinUntil([&]() { return status == 2; }, 30000);
}

} // namespace EmulatorProgram

#endif // BENCH_EMULATORPROGRAM_H
