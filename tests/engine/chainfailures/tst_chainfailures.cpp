// Chains of requests (a cloud item renamed aside, then the disk's rename
// or upload, then a download) whose steps the service refuses, before or
// after it acted. A retry run finishes from what the disk and the cloud
// hold: the user's file is never replaced by a download, both versions
// survive, and a run after that has nothing to do.

#include "../endtoend/endtoendfixture.h"

#include <QtTest>

namespace {

// A fault armed before the first run: which request it hits and whether
// the service carries it out before it fails.
enum class Fault { None, Refused, AnswerLost };

// The names of the other document in the cloud beside the disk's file.
QStringList asideIn(const QStringList& tree, const QString& stem)
{
    return tree.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(stem)
                                          + QStringLiteral(" \\(Conflicted from .*\\)\\.txt$")));
}

} // namespace

class TestChainFailures : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;

    // A fresh sign-in and a new sync folder of that mode.
    SyncFolder* freshFolder(const QString& stem, int mode)
    {
        if (!fx.signIn())
            return nullptr;
        static int made = 0;
        const QString name = stem + QString::number(++made);
        return fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    }

    // The fault on the nth request that matches (the ones before pass).
    void arm(Fault fault, const QString& match, int nth)
    {
        if (fault == Fault::None)
            return;
        if (nth > 1)
            fx.session.emu.delayNext(match, nth - 1, 1);
        if (fault == Fault::Refused)
            fx.session.emu.failNext(match, 1, 500);
        else
            fx.session.emu.failAfterNext(match, 1, 500);
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_chainfailures")); }
    void cleanupTestCase() { fx.finish(); }

    void diskRenameOntoNewCloudName_data();
    void diskRenameOntoNewCloudName();
    void uploadOnlyFileWrittenOnBothSides_data();
    void uploadOnlyFileWrittenOnBothSides();
};

void TestChainFailures::diskRenameOntoNewCloudName_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("match");
    QTest::addColumn<int>("nth");
    // The chain: the other device's "new.txt" renamed aside in the cloud,
    // the disk's rename of "orig.txt" to "new.txt", the download of the
    // other device's version under its conflict name.
    QTest::newRow("aside refused") << int(Fault::Refused) << "renameDocument" << 1;
    QTest::newRow("aside done, its answer lost") << int(Fault::AnswerLost) << "renameDocument" << 1;
    QTest::newRow("disk's rename refused") << int(Fault::Refused) << "renameDocument" << 2;
    QTest::newRow("disk's rename done, its answer lost") << int(Fault::AnswerLost) << "renameDocument" << 2;
    QTest::newRow("download refused") << int(Fault::Refused) << "download" << 1;
}

void TestChainFailures::diskRenameOntoNewCloudName()
{
    // The disk renames "orig.txt" to "new.txt" while another device puts
    // its own "new.txt" into the cloud; the service refuses one step of
    // the chain that settles it, once.
    QFETCH(int, fault);
    QFETCH(QString, match);
    QFETCH(int, nth);
    SyncFolder* folder = freshFolder(QStringLiteral("RenameOnto"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray mine = patternBytes(3100, 'm');
    const QByteArray theirs = patternBytes(5200, 't');
    QVERIFY(disk.insert(QStringLiteral("orig.txt"), mine));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("orig.txt")), mine);

    QVERIFY(disk.rename(QStringLiteral("orig.txt"), QStringLiteral("new.txt")));
    QVERIFY(cloud.insert(QStringLiteral("new.txt"), theirs));
    arm(Fault(fault), match, nth);
    // The failing run, then the retries: the disk's renamed file is never
    // replaced by the other device's version.
    for (int run = 0; run < 4; ++run) {
        QVERIFY(fx.syncOnce() >= 0);
        QVERIFY2(disk.read(QStringLiteral("new.txt")) == mine,
                 qPrintable(QStringLiteral("run %1: ").arg(run)
                            + EndToEndFixture::describe(fx.diskView(folder->localPath()))));
    }
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);

    const QStringList onDisk = fx.diskView(folder->localPath()).keys();
    const QStringList aside = asideIn(onDisk, QStringLiteral("new"));
    QVERIFY2(aside.size() == 1 && onDisk.size() == 2, qPrintable(onDisk.join(QStringLiteral(", "))));
    QCOMPARE(disk.read(QStringLiteral("new.txt")), mine);
    QCOMPARE(disk.read(aside.first()), theirs);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

void TestChainFailures::uploadOnlyFileWrittenOnBothSides_data()
{
    QTest::addColumn<bool>("madeOnBothSides");   // a new name on both sides, not a known file
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("match");
    // The chain: the other device's version renamed aside in the cloud,
    // then the disk's file uploaded under its own name.
    QTest::newRow("written on both sides") << false << int(Fault::None) << QString();
    QTest::newRow("aside refused") << false << int(Fault::Refused) << "renameDocument";
    QTest::newRow("aside done, its answer lost") << false << int(Fault::AnswerLost) << "renameDocument";
    QTest::newRow("upload refused") << false << int(Fault::Refused) << "uploadSegment";
    QTest::newRow("upload done, its answer lost") << false << int(Fault::AnswerLost) << "uploadSegment";
    QTest::newRow("made on both sides") << true << int(Fault::None) << QString();
    QTest::newRow("made on both sides, upload refused") << true << int(Fault::Refused) << "uploadSegment";
}

void TestChainFailures::uploadOnlyFileWrittenOnBothSides()
{
    // An upload-only folder: the disk and another device both write
    // "report.txt". The disk keeps its file and its name, untouched; the
    // other device's version stays in the cloud under a conflict name, and
    // the disk's takes "report.txt" there. The user's next saves go up as
    // updates of that document.
    QFETCH(bool, madeOnBothSides);
    QFETCH(int, fault);
    QFETCH(QString, match);
    SyncFolder* folder = freshFolder(QStringLiteral("UpBoth"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString report = QStringLiteral("report.txt");
    const QByteArray theirs = patternBytes(4100, 't');
    QByteArray mine = patternBytes(2300, 'm');
    if (!madeOnBothSides) {
        QVERIFY(disk.insert(report, patternBytes(1000, 'o')));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(cloud.read(report), patternBytes(1000, 'o'));
    }
    QVERIFY(disk.insert(report, mine));
    QVERIFY(cloud.insert(report, theirs));
    arm(Fault(fault), match, 1);
    for (int run = 0; run < 4; ++run) {
        QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(disk.read(report), mine);
    }
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);

    const QString documentId = fx.session.emu.documentId(fx.session.user, folder->cloudPath() + QLatin1Char('/') + report);
    for (int save = 0; save <= 2; ++save) {
        if (save > 0) {
            mine = patternBytes(2300 + 700 * save, char('m' + save));
            QVERIFY(disk.insert(report, mine));
            QVERIFY(fx.syncOnce() > 0);
            QCOMPARE(fx.syncOnce(), 0);
        }
        const QStringList tree = fx.session.emu.tree(fx.session.user, folder->cloudPath());
        const QStringList aside = asideIn(tree, QStringLiteral("report"));
        QVERIFY2(aside.size() == 1 && tree.size() == 2, qPrintable(tree.join(QStringLiteral(", "))));
        QCOMPARE(cloud.read(aside.first()), theirs);
        QCOMPARE(cloud.read(report), mine);
        // An update of the same document, not a new one beside it.
        QCOMPARE(fx.session.emu.documentId(fx.session.user, folder->cloudPath() + QLatin1Char('/') + report),
                 documentId);
        const TreeView onDisk = fx.diskView(folder->localPath());
        QCOMPARE(onDisk.keys(), QStringList{report});
        QCOMPARE(disk.read(report), mine);
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), onDisk));
    }
}

QTEST_MAIN(TestChainFailures)
#include "tst_chainfailures.moc"
