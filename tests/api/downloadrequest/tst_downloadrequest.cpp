// The download request's staging file and stream list, without a network.

#include "api/download/quorveldownloadrequest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Drives a download request through its own calls, with no server behind it: streams are added and
// taken back, the staging file is opened and aborted, and target paths are judged. Each case
// builds its own request and shares no state with the others. The cases that touch files work in a
// temporary directory that is removed when the case ends. Qt Test runs the private slots as cases
// and feeds each row of a _data slot to the slot of the same name.
class TestDownloadRequest : public QObject
{
    Q_OBJECT

private slots:
    void streamOrder_data();
    void streamOrder();
    void stagingFile();
    void abortLeavesTargetAlone();
    void plantedLinkIsNotFollowed();
    void targetsThatClimbOrNameNoFileAreRefused_data();
    void targetsThatClimbOrNameNoFileAreRefused();
};

void TestDownloadRequest::streamOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("order");
    // Nothing is added here, so the "1" comes from the constructor's third argument. The "2"
    // passed after it must not show up as a stream.
    QTest::newRow("none") << QStringList() << QStringList({"1"});
    QTest::newRow("reversed") << QStringList({"3", "2"}) << QStringList({"1", "2", "3"});
    // Tells numeric order from text order: sorted as text, "10" and "11" would come before "2".
    QTest::newRow("ten and more") << QStringList({"10", "2", "11", "9"})
                                  << QStringList({"1", "2", "9", "10", "11"});
}

void TestDownloadRequest::streamOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, order);
    QuorvelDownloadRequest request(QStringLiteral("download"), QStringLiteral("/tmp/x"),
                                   QStringLiteral("1"), QStringLiteral("2"), QStringList());
    for (const QString& stream : added)
        request.addStream(stream);
    QStringList taken;
    while (request.hasMoreStreams())
        taken << request.takeNextStream();
    QCOMPARE(taken, order);
    // Taking from a drained list must give an empty string. QCOMPARE holds a null and an empty
    // QString equal, so either passes.
    QCOMPARE(request.takeNextStream(), QString());
}

void TestDownloadRequest::stagingFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.txt"));
    QuorvelDownloadRequest request(QStringLiteral("download"), target, QString(), QString(), QStringList());
    QVERIFY(request.open());
    const QString staging = target + QStringLiteral(".parts_downloading_qvs");
    QVERIFY(QFile::exists(staging));
    // Opening creates only the staging file; the target's name stays unused.
    QVERIFY(!QFile::exists(target));
    // A second open keeps the file as it is.
    QVERIFY(request.open());
    request.abortRequest();
    QVERIFY(!QFile::exists(staging));
    // The staging file is already gone, so this checks that a repeated abort does no harm.
    request.abortRequest();
}

void TestDownloadRequest::abortLeavesTargetAlone()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("older.txt"));
    QFile older(target);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older version");
    // Closing flushes the text to disk before the request exists, and lets the same QFile be
    // reopened for reading below.
    older.close();

    // Never opened: the request's file is still the target itself.
    QuorvelDownloadRequest request(QStringLiteral("download"), target, QString(), QString(), QStringList());
    request.abortRequest();
    request.sendDownloadFailed(false, false, false, QStringLiteral("x"));
    QVERIFY(older.open(QIODevice::ReadOnly));
    // Comparing the content catches a truncated target as well as a deleted one.
    QCOMPARE(older.readAll(), QByteArray("older version"));
}

void TestDownloadRequest::targetsThatClimbOrNameNoFileAreRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "/home/u/Sync/a/b.txt" << true;
    // This resolves to /home/u/Sync/b.txt, still inside the folder, yet it is refused: a ".." part
    // is enough, wherever it leads.
    QTest::newRow("parent inside") << "/home/u/Sync/a/../b.txt" << false;
    QTest::newRow("parent first") << "../b.txt" << false;
    QTest::newRow("parent last") << "/home/u/Sync/.." << false;
    QTest::newRow("parent alone") << ".." << false;
    QTest::newRow("parent twice") << "/home/u/Sync/a/../../b.txt" << false;
    // Two dots count only as a whole path part, not within a longer name.
    QTest::newRow("dots in a name") << "/home/u/Sync/..a/b..txt" << true;
    QTest::newRow("three dots") << "/home/u/Sync/.../b.txt" << true;
    QTest::newRow("one dot part") << "/home/u/Sync/./b.txt" << true;
    QTest::newRow("double slash") << "/home/u/Sync//b.txt" << true;
    QTest::newRow("no name") << "/home/u/Sync/" << false;
    QTest::newRow("dot name") << "/home/u/Sync/." << false;
    QTest::newRow("empty") << "" << false;
    // The escape yields one backslash, which does not separate parts here, so "..\b.txt" is a
    // single file name.
    QTest::newRow("parent with a backslash") << "/home/u/Sync/..\\b.txt" << true;
}

void TestDownloadRequest::targetsThatClimbOrNameNoFileAreRefused()
{
    // A download is written only where its target's path leads without
    // climbing out through "..", and only under a file's name.
    QFETCH(QString, target);
    QFETCH(bool, safe);
    QCOMPARE(QuorvelDownloadRequest::isSafeTarget(target), safe);
}

void TestDownloadRequest::plantedLinkIsNotFollowed()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    victim.close();
    const QString target = dir.filePath(QStringLiteral("t.txt"));
    // The link must be in place before open(), under the exact staging name, so that opening meets
    // it.
    QVERIFY(QFile::link(outside, target + QStringLiteral(".parts_downloading_qvs")));

    QuorvelDownloadRequest request(QStringLiteral("download"), target, QString(), QString(), QStringList());
    QVERIFY(request.open());
    // isSymLink() looks at the entry itself, so a link left in place would fail here.
    QVERIFY(!QFileInfo(target + QStringLiteral(".parts_downloading_qvs")).isSymLink());
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("precious"));
}

QTEST_MAIN(TestDownloadRequest)
#include "tst_downloadrequest.moc"
