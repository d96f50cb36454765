// TLS of the API client against an emulator whose test authority this
// process does NOT trust: certificate errors are never waved through, and
// the installation's own CA file is trusted in addition to the system's.

#include "api/quorvelrequest.h"

#include <QPointer>
#include "api/quorvelunthreaded.h"
#include "quorvelemulator.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString kUser = QStringLiteral("tlsuser");
const QString kPassword = QStringLiteral("pw");
const QString kLoginBody = QStringLiteral("<login><client>Quorvel Sync</client></login>");
} // namespace

class TestApiClientTls : public QObject
{
    Q_OBJECT

private:
    QuorvelEmulator emulator;

    void configure(QuorvelUnthreaded& client)
    {
        client.setHost(emulator.baseUrl().toString());
        client.setCredentials(kUser, QuorvelEmulator::digestHa1(kUser, kPassword));
        client.setPortsStopped(true);
    }

    int acceptedLogins()
    {
        int count = 0;
        for (const QuorvelEmulator::Request& request : emulator.requests()) {
            if (request.operation == QLatin1String("login") && request.status == 200)
                ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(emulator.start());
        QVERIFY(!emulator.addAccount(kUser, kPassword).isEmpty());
    }

    void untrustedCertificateFailsAndArmsTheCaFile()
    {
        QTemporaryDir installation;
        QuorvelUnthreaded client;
        configure(client);
        client.setAppFolderPath(installation.path());

        QSignalSpy loginFailed(&client, &QuorvelUnthreaded::loginFailed);
        QPointer<QuorvelRequest> first(client.soapRequest(QStringLiteral("login"), kLoginBody));
        QVERIFY(loginFailed.wait(10000));
        QCOMPARE(loginFailed.at(0).at(0).toBool(), false); // not a lost connection
        QCOMPARE(loginFailed.at(0).at(2).toBool(), true);  // a TLS failure
        QVERIFY(client.hasSslError());
        QCOMPARE(acceptedLogins(), 0);

        // Without the installation's file the retry has nothing to add.
        loginFailed.clear();
        QPointer<QuorvelRequest> second(client.soapRequest(QStringLiteral("login"), kLoginBody));
        QVERIFY(loginFailed.wait(10000));
        QCOMPARE(acceptedLogins(), 0);
    }

    void installationCaIsTrustedForSoap()
    {
        QTemporaryDir installation;
        QVERIFY(QDir(installation.path()).mkpath(QStringLiteral("certs")));
        QFile pem(installation.filePath(QStringLiteral("certs/devs-cert.pem")));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(emulator.caCertificate().toPem());
        pem.close();

        QuorvelUnthreaded client;
        configure(client);
        client.setAppFolderPath(installation.path());
        QSignalSpy loginFailed(&client, &QuorvelUnthreaded::loginFailed);
        QPointer<QuorvelRequest> first(client.soapRequest(QStringLiteral("login"), kLoginBody));
        QVERIFY(loginFailed.wait(10000));
        QVERIFY(client.hasSslError());

        // The next SOAP request trusts the file's authority as well.
        QPointer<QuorvelRequest> retry(client.soapRequest(QStringLiteral("login"), kLoginBody));
        QTRY_COMPARE_WITH_TIMEOUT(acceptedLogins(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(client.getRequests().isEmpty(), 10000);
        QCOMPARE(loginFailed.count(), 1);

        // REST requests keep the system's authorities only. (Another name
        // of the same server, so that no verified connection is reused.)
        QString other = emulator.baseUrl().toString();
        other.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QSignalSpy getFailed(&client, &QuorvelUnthreaded::getFailed);
        QPointer<QuorvelRequest> rest(
                client.get(other + QStringLiteral("folders/") + emulator.rootFolderId(kUser)));
        QVERIFY(getFailed.wait(10000));
        QCOMPARE(getFailed.at(0).at(1).toBool(), true);
    }
};

QTEST_MAIN(TestApiClientTls)
#include "tst_apiclienttls.moc"
