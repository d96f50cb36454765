// A busy folder through the real program: tests/startup/livesoak/livestream.py
// runs the real client and the real emulator, another device adding a file
// to a folder of more than one listing page every 200 ms while the disk adds
// one a second, and checks that every file is on both sides within 60 s of
// its write with the listing requests per minute bounded. The suite runs it
// for QUORVEL_LIVESTREAM_SECONDS (30 by default); the long run is
// QUORVEL_LIVESTREAM_SECONDS=180.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

class TestLiveStream : public QObject
{
    Q_OBJECT

private slots:
    void filesKeepArrivingWhileTheFolderIsBusy();
};

void TestLiveStream::filesKeepArrivingWhileTheFolderIsBusy()
{
    const QString script = QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../livesoak/livestream.py"));
    const QString build = QFileInfo(QStringLiteral(QUORVEL_SYNC_PROGRAM)).path();
    const QString seconds = qEnvironmentVariableIsEmpty("QUORVEL_LIVESTREAM_SECONDS")
            ? QStringLiteral("30") : qEnvironmentVariable("QUORVEL_LIVESTREAM_SECONDS");
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QProcess stream;
    stream.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    stream.setProcessEnvironment(environment);
    stream.start(python, {script, QStringLiteral("--build"), build, QStringLiteral("--seconds"), seconds});
    QVERIFY(stream.waitForStarted());
    QVERIFY2(stream.waitForFinished((seconds.toInt() + 600) * 1000), "the live stream did not end in time");
    const QByteArray output = stream.readAll();
    qInfo().noquote() << QString::fromUtf8(output);
    if (stream.exitCode() == 77)
        QSKIP("the live stream needs root");
    QVERIFY2(output.contains("livestream: passed"), output.constData());
    QCOMPARE(stream.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestLiveStream)
#include "tst_livestream.moc"
