// Download-only folders against the real controller: the cloud removes a
// file the folder keeps and gives its name to another document, with the
// client running (settled by the live path alone, no run asked for) and
// while it is stopped (settled by the first run after the start, alone);
// and what the folder does with files only the disk has, run after run.

#include "../../support/capturedlines.h"
#include "../endtoend/endtoendfixture.h"
#include "engine/controllers/syncanalyzer.h"

#include <QtTest>

namespace {

// How often the program refused to upload the disk-only file of that name.
int refusalsFor(const QString& name)
{
    return CapturedLines::with(QStringLiteral("Folder in download mode, cannot upload")).filter(name).size();
}

} // namespace

class TestDownloadOnly : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");
    const QByteArray kept = patternBytes(1997, 'k');
    const QByteArray moved = patternBytes(733, 'm');
    const QByteArray rewritten = patternBytes(354, 'w');
    int folders = 0;

    // A download-only folder holding keep.txt and mover.txt from the cloud.
    SyncFolder* syncedFolder(const QString& name, int method)
    {
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::DownloadMode, method);
        const CloudModifier cloud = fx.cloud(folder);
        if (!cloud.insert(QStringLiteral("keep.txt"), kept) || !cloud.insert(QStringLiteral("mover.txt"), moved))
            return nullptr;
        if (fx.syncOnce() <= 0 || fx.syncOnce() != 0)
            return nullptr;
        return fx.local(folder).read(QStringLiteral("keep.txt")) == kept ? folder : nullptr;
    }

    // The other device: keep.txt removed, mover.txt renamed onto its name,
    // and saved again under it when rewrite is set (before the rename when
    // rewriteFirst is set).
    bool takeTheName(const CloudModifier& cloud, bool rewrite, bool rewriteFirst)
    {
        if (!cloud.remove(QStringLiteral("keep.txt")))
            return false;
        if (rewrite && rewriteFirst && !cloud.insert(QStringLiteral("mover.txt"), rewritten))
            return false;
        if (!cloud.rename(QStringLiteral("mover.txt"), QStringLiteral("keep.txt")))
            return false;
        return !rewrite || rewriteFirst || cloud.insert(QStringLiteral("keep.txt"), rewritten);
    }

    static QStringList conflictCopies(SyncFolder* folder)
    {
        return QDir(folder->localPath()).entryList({ QStringLiteral("keep (Conflicted from *).txt") }, QDir::Files);
    }

    // The kept file under a conflict name, the renamed one with its bytes
    // under the name, nothing else on the disk; the cloud as the other
    // device left it.
    QString outcome(SyncFolder* folder, const QByteArray& expected)
    {
        const LocalModifier disk = fx.local(folder);
        const QStringList aside = conflictCopies(folder);
        const QString seen = EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath()));
        if (disk.read(QStringLiteral("keep.txt")) != expected)
            return QStringLiteral("keep.txt is not the cloud's: ") + seen;
        if (aside.size() != 1 || disk.read(aside.first()) != kept)
            return QStringLiteral("the kept file is not aside: ") + seen;
        if (QFileInfo::exists(disk.at(QStringLiteral("mover.txt"))))
            return QStringLiteral("mover.txt stayed: ") + seen;
        if (fx.session.emu.tree(fx.session.user, folder->cloudPath()) != QStringList({ QStringLiteral("keep.txt") }))
            return QStringLiteral("the cloud changed");
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_downloadonly")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanupTestCase() { fx.finish(); }

    void nameTakenInCloud_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("rewrite");
        QTest::addColumn<bool>("rewriteFirst");
        QTest::newRow("live: renamed onto the name, then saved") << true << true << false;
        QTest::newRow("live: saved, then renamed onto the name") << true << true << true;
        QTest::newRow("live: renamed onto the name alone") << true << false << false;
        QTest::newRow("stopped: renamed onto the name, then saved") << false << true << false;
        QTest::newRow("stopped: saved, then renamed onto the name") << false << true << true;
    }

    // The cloud removes keep.txt, which a download-only folder keeps, and
    // renames mover.txt onto its name (saving it again before or after).
    // Live, the rename failed on the occupied name and the new version came
    // down over the kept file through that file's entry, with no copy kept;
    // alone, the rename never came down. Stopped, the first run moved the
    // kept file aside and renamed, and the new bytes waited for another
    // run. Now: the kept file stands aside under a conflict name, and the
    // renamed file with its new bytes takes the name, live within a minute
    // and with no run asked for, stopped within the one run of the start.
    void nameTakenInCloud()
    {
        QFETCH(bool, live);
        QFETCH(bool, rewrite);
        QFETCH(bool, rewriteFirst);
        const QString name = QStringLiteral("Down%1").arg(++folders);
        SyncFolder* folder = syncedFolder(name, live ? 1 : 0);
        QVERIFY(folder);
        const QString localPath = folder->localPath();
        const CloudModifier cloud = fx.cloud(folder);
        const QByteArray expected = rewrite ? rewritten : moved;

        if (live) {
            QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
            QVERIFY(takeTheName(cloud, rewrite, rewriteFirst));
            QTRY_COMPARE_WITH_TIMEOUT(outcome(folder, expected), QString(), 60000);
        } else {
            fx.stop();
            QVERIFY(takeTheName(cloud, rewrite, rewriteFirst));
            QVERIFY(fx.restart());
            folder = fx.folderAt(localPath);
            QVERIFY(folder);
            // The start's run alone.
            QVERIFY(fx.syncOnce() >= 0);
            QCOMPARE(outcome(folder, expected), QString());
        }
        // Settled: nothing left to do, and still so.
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(outcome(folder, expected), QString());
    }

    void fileOnNameOfRemovedFolder_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("stopped") << false;
    }

    // The disk removes a synced folder (which a download-only folder never
    // carries to the cloud) and puts a file of its own under the folder's
    // name; another device adds a file to the folder. Every download into
    // the folder failed on the file in its way, live and at every run, and
    // the folder never settled. Now the disk's file stands aside under a
    // conflict name with its bytes and the folder comes down with the new
    // file: live within a minute with no run asked for, stopped within the
    // one run of the start.
    void fileOnNameOfRemovedFolder()
    {
        QFETCH(bool, live);
        const QString name = QStringLiteral("Down%1").arg(++folders);
        SyncFolder* folder = syncedFolder(name, live ? 1 : 0);
        QVERIFY(folder);
        const QString localPath = folder->localPath();
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("Plans/old.txt"), kept));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(fx.syncOnce(), 0);
        const QByteArray mine = patternBytes(611, 'y');
        const QByteArray theirs = patternBytes(812, 't');
        auto settled = [&]() {
            const LocalModifier disk = fx.local(folder);
            const QStringList aside = QDir(localPath).entryList({ QStringLiteral("Plans (Conflicted from *") },
                                                                QDir::Files);
            const QString seen = EndToEndFixture::describe(EndToEndFixture::diskView(localPath));
            if (disk.read(QStringLiteral("Plans/new.txt")) != theirs)
                return QStringLiteral("the new file is not down: ") + seen;
            if (aside.size() != 1 || disk.read(aside.first()) != mine)
                return QStringLiteral("the disk's file is not aside: ") + seen;
            return QString();
        };

        // Taken while the folder is there: a stop frees it.
        const LocalModifier disk = fx.local(folder);
        if (live)
            QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
        else
            fx.stop();
        QVERIFY(disk.remove(QStringLiteral("Plans")));
        QVERIFY(disk.insert(QStringLiteral("Plans"), mine));
        QVERIFY(cloud.insert(QStringLiteral("Plans/new.txt"), theirs));
        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(settled(), QString(), 60000);
        } else {
            QVERIFY(fx.restart());
            folder = fx.folderAt(localPath);
            QVERIFY(folder);
            QVERIFY(fx.syncOnce() >= 0);
            QCOMPARE(settled(), QString());
        }
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(settled(), QString());
        // Nothing of the disk's went up.
        QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()),
                 QStringList({ QStringLiteral("Plans/"), QStringLiteral("Plans/new.txt"), QStringLiteral("Plans/old.txt"),
                               QStringLiteral("keep.txt"), QStringLiteral("mover.txt") }));
    }

    // A download-only folder sends nothing up: each file only the disk has
    // was met again at every run, logged as not sent, and read whole again
    // whenever the disk had lost a synced file of its size (a rename?).
    // Under a steady stream that was millions of lines and most of the
    // client's work. Now each is read and logged once while it stays as it
    // is, and again once it changes.
    void diskOnlyFilesCheckedAndLoggedOnce()
    {
        const int diskOnly = 12;
        const QByteArray synced = patternBytes(500, 's');
        SyncFolder* folder = fx.addFolder(QStringLiteral("DiskOnly"), docs + QStringLiteral("DiskOnly"), true,
                                          SyncFolder::DownloadMode, 0);
        const LocalModifier disk = fx.local(folder);
        QVERIFY(fx.cloud(folder).insert(QStringLiteral("synced.txt"), synced));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(disk.read(QStringLiteral("synced.txt")), synced);
        // The disk loses the synced file (the folder keeps its entry) and
        // has files of its own, of that size and of another.
        QVERIFY(disk.remove(QStringLiteral("synced.txt")));
        for (int i = 0; i < diskOnly; ++i)
            QVERIFY(disk.insert(QStringLiteral("mine %1.txt").arg(i), patternBytes(i % 2 ? 500 : 77, char('a' + i))));

        CapturedLines logged;
        const quint64 digestsBefore = SyncAnalyzer::filesDigestedSoFar();
        for (int run = 0; run < 4; ++run)
            QCOMPARE(fx.syncOnce(), 0);
        for (int i = 0; i < diskOnly; ++i)
            QCOMPARE(refusalsFor(QStringLiteral("mine %1.txt").arg(i)), 1);
        // Those of the lost file's size, once each.
        QCOMPARE(SyncAnalyzer::filesDigestedSoFar() - digestsBefore, quint64(diskOnly / 2));

        // Changed: met once more.
        QTest::qWait(20);
        QVERIFY(disk.append(QStringLiteral("mine 3.txt"), "more"));
        QVERIFY(disk.insert(QStringLiteral("mine 5.txt"), patternBytes(500, 'z')));
        const quint64 digestsThen = SyncAnalyzer::filesDigestedSoFar();
        for (int run = 0; run < 3; ++run)
            QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(refusalsFor(QStringLiteral("mine 3.txt")), 2);
        QCOMPARE(refusalsFor(QStringLiteral("mine 5.txt")), 2);
        QCOMPARE(refusalsFor(QStringLiteral("mine 4.txt")), 1);
        // "mine 3.txt" is no longer of that size; "mine 5.txt" is read again.
        QCOMPARE(SyncAnalyzer::filesDigestedSoFar() - digestsThen, quint64(1));
        QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()),
                 QStringList({ QStringLiteral("synced.txt") }));
    }
};

QTEST_GUILESS_MAIN(TestDownloadOnly)
#include "tst_downloadonly.moc"
