// The service goes down and comes back on the same data and ports while a
// signed-in client keeps working: the client keeps trusting it (the CA is
// the one it trusted before) and its next request signs again with the new
// process's challenge instead of taking the password for refused.
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "quorvelemulator.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestServiceRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void certificateKeptWithTheData();
    void signedInClientSurvivesARestart_data();
    void signedInClientSurvivesARestart();
    void refusedPasswordStillSignsOut();
    void removalsAfterARestart();
    void removalsAfterARestartWorker();

private:
    bool startEmulator(QuorvelEmulator& emu, quint16 apiPort = 0, quint16 webPort = 0);
    std::unique_ptr<QuorvelUnthreaded> signedInClient(const QuorvelEmulator& emu, const QString& password);
    // One folder listing; true when it was answered.
    bool listRoot(QuorvelUnthreaded& client, const QuorvelEmulator& emu);

    QTemporaryDir m_data;
    const QString m_user = QStringLiteral("rhea");
    const QString m_password = QStringLiteral("pw of rhea");
};

void TestServiceRestart::initTestCase()
{
    QVERIFY(m_data.isValid());
}

bool TestServiceRestart::startEmulator(QuorvelEmulator& emu, quint16 apiPort, quint16 webPort)
{
    if (!emu.start(m_data.path(), apiPort, webPort))
        return false;
    emu.trustCaInThisProcess();
    return !emu.userId(m_user).isEmpty() || !emu.addAccount(m_user, m_password).isEmpty();
}

std::unique_ptr<QuorvelUnthreaded> TestServiceRestart::signedInClient(const QuorvelEmulator& emu,
                                                                      const QString& password)
{
    std::unique_ptr<QuorvelUnthreaded> client(new QuorvelUnthreaded);
    client->setHost(emu.baseUrl().toString());
    client->setWebSiteHost(emu.secureWebSiteUrl().authority());
    QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
    client->login(m_user, Utility::digestHa1(m_user, password), QString());
    if (!QTest::qWaitFor([&status]() { return !status.isEmpty() && status.last().at(0).toInt() == 2; }, 10000))
        return nullptr;
    return client;
}

bool TestServiceRestart::listRoot(QuorvelUnthreaded& client, const QuorvelEmulator& emu)
{
    QSignalSpy tree(&client, &QuorvelUnthreaded::foldersXML);
    client.getFolderXML(QStringLiteral("vmos"), emu.rootFolderId(m_user), QString());
    return tree.wait(10000);
}

void TestServiceRestart::certificateKeptWithTheData()
{
    QTemporaryDir data;
    QSslCertificate ca;
    QSslCertificate server;
    {
        QuorvelEmulator first;
        QVERIFY(first.start(data.path()));
        ca = first.caCertificate();
    }
    QuorvelEmulator second;
    QVERIFY(second.start(data.path()));
    QCOMPARE(second.caCertificate(), ca);
    // The server's key is its owner's alone.
    const QFileInfo key(data.filePath(QStringLiteral("tls/server.key")));
    QVERIFY(key.exists());
    QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A set that does not read whole is made anew, not half used.
    second.stop();
    QFile broken(data.filePath(QStringLiteral("tls/server.pem")));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("-----BEGIN CERTIFICATE-----\ncut short");
    broken.close();
    QuorvelEmulator third;
    QVERIFY(third.start(data.path()));
    QVERIFY(!third.caCertificate().isNull());
    QVERIFY(third.caCertificate() != ca);
}

void TestServiceRestart::signedInClientSurvivesARestart_data()
{
    QTest::addColumn<bool>("idleBetween");
    // Restarted while a connection is kept alive, and after the client's
    // connections were closed.
    QTest::newRow("connection kept") << false;
    QTest::newRow("connections closed") << true;
}

void TestServiceRestart::signedInClientSurvivesARestart()
{
    QFETCH(bool, idleBetween);
    CloudProfile::instance()->clear();
    auto emu = std::make_unique<QuorvelEmulator>();
    QVERIFY(startEmulator(*emu));
    const quint16 apiPort = quint16(emu->baseUrl().port());
    const quint16 webPort = quint16(emu->webSiteUrl().port());
    std::unique_ptr<QuorvelUnthreaded> client = signedInClient(*emu, m_password);
    QVERIFY(client);
    QSignalSpy refused(client.get(), &QuorvelUnthreaded::authenticateError);
    QVERIFY(listRoot(*client, *emu));

    // The service ends and starts again on the same data, ports and account.
    emu.reset();
    if (idleBetween)
        client->resetNetworkAccessManager();
    emu = std::make_unique<QuorvelEmulator>();
    QVERIFY(startEmulator(*emu, apiPort, webPort));

    QVERIFY(listRoot(*client, *emu));
    QVERIFY(listRoot(*client, *emu));
    QCOMPARE(refused.count(), 0);
}

void TestServiceRestart::refusedPasswordStillSignsOut()
{
    // Credentials that are really refused (the password changed elsewhere
    // while the service was down) still end the session.
    CloudProfile::instance()->clear();
    auto emu = std::make_unique<QuorvelEmulator>();
    QVERIFY(startEmulator(*emu));
    const quint16 apiPort = quint16(emu->baseUrl().port());
    const quint16 webPort = quint16(emu->webSiteUrl().port());
    const QString other = QStringLiteral("refused-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(!emu->addAccount(other, QStringLiteral("old password")).isEmpty());
    std::unique_ptr<QuorvelUnthreaded> client(new QuorvelUnthreaded);
    client->setHost(emu->baseUrl().toString());
    client->setWebSiteHost(emu->secureWebSiteUrl().authority());
    QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
    client->login(other, Utility::digestHa1(other, QStringLiteral("old password")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(0).toInt() == 2, 10000);
    QSignalSpy refused(client.get(), &QuorvelUnthreaded::authenticateError);

    // A service on the same ports and certificate that knows the account
    // by another password.
    emu.reset();
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(elsewhere.filePath(QStringLiteral("tls"))));
    for (const char* name : {"ca.pem", "server.pem", "server.key"})
        QVERIFY(QFile::copy(m_data.filePath(QStringLiteral("tls/") + QLatin1String(name)),
                            elsewhere.filePath(QStringLiteral("tls/") + QLatin1String(name))));
    emu = std::make_unique<QuorvelEmulator>();
    QVERIFY(emu->start(elsewhere.path(), apiPort, webPort));
    emu->trustCaInThisProcess();
    QVERIFY(!emu->addAccount(other, QStringLiteral("new password")).isEmpty());
    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    client->getFolderXML(QStringLiteral("vmos"), emu->rootFolderId(other), QString());
    QTRY_VERIFY_WITH_TIMEOUT(refused.count() == 1, 10000);
    QCOMPARE(tree.count(), 0);
}

void TestServiceRestart::removalsAfterARestart()
{
    // After a restart only the service's tables hold its folders and
    // documents, and removing one must not read memory freed by that very
    // removal. A read of freed memory rarely shows by itself, so the story
    // runs in a copy of this program whose allocator fills freed blocks
    // with a pattern (and keeps no per-thread cache that would skip that):
    // the read then ends the copy instead of passing unseen.
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    env.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::MergedChannels);
    worker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("removalsAfterARestartWorker")});
    QVERIFY(worker.waitForFinished(60000));
    const QByteArray output = worker.readAll();
    QVERIFY2(worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestServiceRestart::removalsAfterARestartWorker()"), output.constData());
}

void TestServiceRestart::removalsAfterARestartWorker()
{
    // Folders and documents saved; the service restarts on that data; then
    // the signed-in client removes a document and a whole tree, and another
    // device removes a second tree.
    CloudProfile::instance()->clear();
    QTemporaryDir data;
    const QString root = QStringLiteral("vmos://");
    {
        QuorvelEmulator before;
        QVERIFY(before.start(data.path()));
        QVERIFY(!before.addAccount(m_user, m_password).isEmpty());
        for (const QString& path : {QStringLiteral("Docs/a.txt"), QStringLiteral("Docs/Sub/b.txt"),
                                    QStringLiteral("Docs/Sub/Deeper/c.txt"), QStringLiteral("Other/Sub/d.txt"),
                                    QStringLiteral("kept.txt"), QStringLiteral("gone.txt")})
            QVERIFY(!before.putFile(m_user, root + path, path.toUtf8()).isEmpty());
    }
    QuorvelEmulator after;
    QVERIFY(after.start(data.path()));
    after.trustCaInThisProcess();
    QVERIFY(!after.documentId(m_user, root + QStringLiteral("Docs/Sub/Deeper/c.txt")).isEmpty());
    std::unique_ptr<QuorvelUnthreaded> client = signedInClient(after, m_password);
    QVERIFY(client);

    const QString rootId = after.rootFolderId(m_user);
    client->deleteDocument(rootId, QString(), after.documentId(m_user, root + QStringLiteral("gone.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(after.documentId(m_user, root + QStringLiteral("gone.txt")).isEmpty(), 10000);
    client->deleteFolder(rootId, after.folderId(m_user, root + QStringLiteral("Docs")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(after.folderId(m_user, root + QStringLiteral("Docs")).isEmpty(), 10000);
    QVERIFY(after.removeItem(m_user, root + QStringLiteral("Other")));

    QVERIFY(after.folderId(m_user, root + QStringLiteral("Docs/Sub")).isEmpty());
    QVERIFY(after.folderId(m_user, root + QStringLiteral("Other")).isEmpty());
    QCOMPARE(after.fileContent(m_user, root + QStringLiteral("kept.txt")), QByteArray("kept.txt"));
    // The service still answers and works on what is left.
    QVERIFY(listRoot(*client, after));
    QVERIFY(!after.putFile(m_user, root + QStringLiteral("Docs/new.txt"), "new").isEmpty());
    QCOMPARE(after.fileContent(m_user, root + QStringLiteral("Docs/new.txt")), QByteArray("new"));
}

QTEST_MAIN(TestServiceRestart)
#include "tst_servicerestart.moc"
