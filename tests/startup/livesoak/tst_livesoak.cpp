// A short live soak as part of the suite: a few seeds of tests/startup/livesoak/
// livesoak.py, the real client and the real emulator with another device
// changing the cloud (scripts/soak-live runs the long one). The seeds are
// QUORVEL_LIVESOAK_SEEDS (default "3,5,6"), the rounds of each
// QUORVEL_LIVESOAK_ROUNDS (default 3); between them each kind of set-up
// round runs once (see setuprounds.py), each kind of mode round
// (moderounds.py), and a round in a followed share of each access level
// (sharerounds.py). Before it, the soak's own accounting
// of versions is checked (selfcheck.py): a seed must fail only for a
// version the client lost.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestLiveSoak : public QObject
{
    Q_OBJECT

private slots:
    void soakAccounting();
    void shortLiveSoak();
};

namespace {
// The Debian interpreter, which has the HTTP library the other device
// speaks through (installed with the build's packages).
QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}
} // namespace

void TestLiveSoak::soakAccounting()
{
    const QString script = QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../selfcheck.py"));
    const QString build = QFileInfo(QStringLiteral(QUORVEL_SYNC_PROGRAM)).path();
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(python(), {script, QStringLiteral("--build"), build});
    QVERIFY(check.waitForStarted());
    QVERIFY2(check.waitForFinished(120000), "the soak's self-check did not end in 2 minutes");
    const QByteArray output = check.readAll();
    qInfo().noquote() << QString::fromUtf8(output);
    QVERIFY2(QRegularExpression(QStringLiteral("^selfcheck: [1-9][0-9]* passed, 0 failed$"),
                                QRegularExpression::MultilineOption).match(QString::fromUtf8(output)).hasMatch(),
             output.constData());
    QCOMPARE(check.exitCode(), 0);
}

void TestLiveSoak::shortLiveSoak()
{
    const QString script = QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../livesoak.py"));
    const QString build = QFileInfo(QStringLiteral(QUORVEL_SYNC_PROGRAM)).path();
    const QString seeds = qEnvironmentVariableIsEmpty("QUORVEL_LIVESOAK_SEEDS")
            ? QStringLiteral("3,5,6") : qEnvironmentVariable("QUORVEL_LIVESOAK_SEEDS");
    const QString rounds = qEnvironmentVariableIsEmpty("QUORVEL_LIVESOAK_ROUNDS")
            ? QStringLiteral("3") : qEnvironmentVariable("QUORVEL_LIVESOAK_ROUNDS");
    QProcess soak;
    soak.setProcessChannelMode(QProcess::MergedChannels);
    // The client and the emulator log to their own files; the soak's own
    // lines are what this test shows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    soak.setProcessEnvironment(environment);
    // Each kind of set-up round once (~/Documents appearing and vanishing, a
    // second folder, a followed share, a second account, a root replaced by
    // a link to ~/.ssh, the database lost with the settings), two a seed.
    // And each kind of mode round once, one a seed: an upload-only and a
    // download-only folder where both sides rewrite a file, and streams
    // both ways in a folder of more than one listing page.
    // And a followed share of each access level once, one a seed.
    soak.start(python(), {script, QStringLiteral("--build"), build, QStringLiteral("--seeds"), seeds,
                          QStringLiteral("--rounds"), rounds, QStringLiteral("--setup"), QStringLiteral("2"),
                          QStringLiteral("--setup-kinds"), QStringLiteral("documents,folder,share,account,link,settings"),
                          QStringLiteral("--mode-kinds"), QStringLiteral("upload,download,stream"),
                          QStringLiteral("--share-kinds"), QStringLiteral("read,create,update")});
    QVERIFY(soak.waitForStarted());
    // About 16 minutes on a shared machine: the limit leaves room for one
    // that is busier still.
    QVERIFY2(soak.waitForFinished(1500000), "the live soak did not end in 25 minutes");
    const QByteArray output = soak.readAll();
    qInfo().noquote() << QString::fromUtf8(output);
    if (soak.exitCode() == 77)
        QSKIP("the live soak needs root");
    QVERIFY2(output.contains("livesoak: seeds "), "the live soak ended without its summary");
    QCOMPARE(soak.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestLiveSoak)
#include "tst_livesoak.moc"
