// A folder removed on the disk, in an own sync folder and in a followed
// share of each access level, against the real controller: another device
// (the share's owner, a second account) adds a file to it and changes
// another while this client is stopped, or while the new version is still
// coming down. The same rule holds in every kind of folder: what the last
// sync saw may go, what is newer stays in the cloud and comes back to the
// disk; a share that lets no removal through puts the folder back. A save
// or a rename that a share refuses is put back to what the cloud holds too.

#include "../../support/capturedlines.h"
#include "../endtoend/endtoendfixture.h"

#include "engine/controllers/shareaccess.h"

#include <QtTest>

#include <functional>

namespace {

const QString kOwner = QStringLiteral("robin");

enum class Kind { OwnTwoWay, OwnDownloadOnly, ShareRead, ShareCreate, ShareUpdate };

struct KindRow
{
    Kind kind;
    const char* name;
    bool share;
    const char* access;   // a share's access level; empty for an own folder
    int mode;
};

const KindRow kKinds[] = {
    { Kind::OwnTwoWay, "own folder, two-way", false, "", SyncFolder::BidirectionalMode },
    { Kind::ShareUpdate, "followed share, \"update\"", true, "update", SyncFolder::BidirectionalMode },
    { Kind::ShareCreate, "followed share, \"create\"", true, "create", SyncFolder::BidirectionalMode },
    { Kind::OwnDownloadOnly, "own folder, download-only", false, "", SyncFolder::DownloadMode },
    { Kind::ShareRead, "followed share, \"read\"", true, "read", SyncFolder::DownloadMode },
};

const KindRow& rowOf(Kind kind)
{
    for (const KindRow& row : kKinds) {
        if (row.kind == kind)
            return row;
    }
    return kKinds[0];
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestSharedRemovals : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    int made = 0;
    const QByteArray p1 = patternBytes(1201, '1');
    const QByteArray p2 = patternBytes(1303, '2');
    const QByteArray top = patternBytes(407, 't');
    const QByteArray p1New = patternBytes(1777, 'N');
    const QByteArray added = patternBytes(911, 'a');

    // The other side: the owner's cloud folder as the owner's other device
    // changes it (for an own folder, this account's).
    struct Place
    {
        SyncFolder* folder = nullptr;
        CloudModifier cloud;
    };

    // A sync folder of the kind, synced once with Plans/p1.txt,
    // Plans/p2.txt and top.txt, settled.
    Place syncedPlace(const KindRow& row, int method)
    {
        QuorvelEmulator& emu = fx.session.emu;
        const QString name = QStringLiteral("Team%1").arg(++made);
        Place place;
        if (!row.share) {
            place.folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, row.mode, method);
            place.cloud = fx.cloud(place.folder);
        } else {
            if (emu.userId(kOwner).isEmpty() && emu.addAccount(kOwner, QStringLiteral("pw of robin"),
                                                               QStringLiteral("Robin"), QStringLiteral("Hood")).isEmpty())
                return Place();
            const QString ownerPath = QStringLiteral("vmos://") + name;
            place.folder = fx.addFollowedShare(kOwner, ownerPath, name, QLatin1String(row.access), method);
            if (!place.folder || place.folder->folderMode() != row.mode)
                return Place();
            place.cloud = CloudModifier{ &emu, kOwner, ownerPath };
        }
        if (!place.cloud.insert(QStringLiteral("Plans/p1.txt"), p1) || !place.cloud.insert(QStringLiteral("Plans/p2.txt"), p2)
            || !place.cloud.insert(QStringLiteral("top.txt"), top))
            return Place();
        if (fx.syncOnce() <= 0 || fx.syncOnce() != 0)
            return Place();
        if (fx.local(place.folder).read(QStringLiteral("Plans/p2.txt")) != p2)
            return Place();
        return place;
    }

    TreeView cloudView(const Place& place) const
    {
        TreeView view;
        for (QString item : fx.session.emu.tree(place.cloud.user, place.cloud.root)) {
            if (item.endsWith(QLatin1Char('/'))) {
                item.chop(1);
                view.insert(item, QStringLiteral("dir"));
            } else {
                view.insert(item, digestOf(place.cloud.read(item)));
            }
        }
        return view;
    }

    static TreeView viewOf(std::initializer_list<std::pair<const char*, QByteArray>> files)
    {
        TreeView view;
        for (const auto& file : files) {
            const QString path = QLatin1String(file.first);
            if (path.contains(QLatin1Char('/')))
                view.insert(path.section(QLatin1Char('/'), 0, 0), QStringLiteral("dir"));
            view.insert(path, digestOf(file.second));
        }
        return view;
    }

    // want, with the disk's version (bytes) of Plans/p1.txt under the
    // conflict name it took beside it, where the disk holds one.
    static TreeView withConflictCopy(TreeView want, const QString& localPath, const QByteArray& bytes)
    {
        const TreeView disk = EndToEndFixture::diskView(localPath);
        for (auto it = disk.constBegin(); it != disk.constEnd(); ++it) {
            if (it.value() == digestOf(bytes) && it.key().startsWith(QStringLiteral("Plans/p1"))
                && it.key() != QStringLiteral("Plans/p1.txt"))
                want.insert(it.key(), it.value());
        }
        return want;
    }

    // What the rule of the kind leaves, after the owner added Plans/new.txt
    // and changed Plans/p1.txt while the disk removed Plans. Where the
    // removal goes to the cloud, only p2.txt, unchanged since the last
    // sync, goes; where the share refuses it, the folder comes back whole;
    // a download-only folder keeps the disk's removal to itself and brings
    // down only what changed.
    struct Expected
    {
        TreeView cloud;
        TreeView disk;
    };
    Expected expected(Kind kind) const
    {
        const TreeView whole = viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1New }, { "Plans/p2.txt", p2 },
                                        { "Plans/new.txt", added } });
        const TreeView newer = viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1New }, { "Plans/new.txt", added } });
        switch (kind) {
        case Kind::OwnTwoWay:
        case Kind::ShareUpdate:
            return { newer, newer };
        case Kind::ShareCreate:
            return { whole, whole };
        case Kind::OwnDownloadOnly:
        case Kind::ShareRead:
            return { whole, newer };
        }
        return {};
    }

    // Disk and cloud as expected, and the rows of the database as the disk.
    QString differences(const Place& place, const Expected& want) const
    {
        const TreeView disk = EndToEndFixture::diskView(place.folder->localPath());
        const TreeView cloud = cloudView(place);
        QStringList problems;
        if (cloud != want.cloud)
            problems << QStringLiteral("cloud: ") + EndToEndFixture::describe(cloud);
        if (disk != want.disk)
            problems << QStringLiteral("disk: ") + EndToEndFixture::describe(disk);
        const TreeView rows = EndToEndFixture::databaseView(place.folder->snapshot()->folderId());
        TreeView known = EndToEndFixture::sizesOf(place.folder->localPath(), disk);
        // A download-only folder keeps the rows of what the disk removed
        // and the cloud still holds.
        if (place.folder->folderMode() == SyncFolder::DownloadMode) {
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
                if (!known.contains(it.key()) && cloud.contains(it.key()))
                    known.insert(it.key(), it.value());
            }
        }
        if (rows != known)
            problems << QStringLiteral("rows: ") + EndToEndFixture::describe(rows);
        return problems.join(QStringLiteral("\n"));
    }

    // Settled within a few runs, as a start and its follow-ups run them,
    // and then one more run with nothing to do.
    void settle(const Place& place, const std::function<Expected()>& want)
    {
        for (int run = 0; run < 4 && !differences(place, want()).isEmpty(); ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(differences(place, want()), QString());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(differences(place, want()), QString());
    }

    static void addKindRows()
    {
        QTest::addColumn<Kind>("kind");
        for (const KindRow& row : kKinds)
            QTest::newRow(row.name) << row.kind;
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_sharedremovals")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanupTestCase() { fx.finish(); }

    void removedWhileStopped_data() { addKindRows(); }

    // The client is stopped; the other device adds Plans/new.txt and
    // changes Plans/p1.txt; the disk removes Plans; the client starts.
    // In a followed share the removal went to the owner's cloud at once and
    // took both new versions with it; a "create" share's refused removal
    // left the folder off the disk for good, every download into it failing.
    void removedWhileStopped()
    {
        QFETCH(Kind, kind);
        const KindRow& row = rowOf(kind);
        Place place = syncedPlace(row, 0);
        QVERIFY(place.folder);
        const QString localPath = place.folder->localPath();
        fx.stop();
        QVERIFY(place.cloud.insert(QStringLiteral("Plans/new.txt"), added));
        QVERIFY(place.cloud.insert(QStringLiteral("Plans/p1.txt"), p1New));
        QVERIFY(LocalModifier{ localPath }.remove(QStringLiteral("Plans")));
        // The daily log takes the warnings.
        CapturedLines lines(CapturedLines::WarningsOnly);
        QVERIFY(fx.restart());
        place.folder = fx.folderAt(localPath);
        QVERIFY(place.folder);
        QSignalSpy told(fx.controller, &SyncController::shareChangeRefused);
        const Expected want = expected(kind);
        // Settled within a few runs, as the start and its follow-ups run them.
        for (int run = 0; run < 4 && !differences(place, want).isEmpty(); ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(differences(place, want), QString());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(differences(place, want), QString());
        if (kind == Kind::ShareUpdate)
            QVERIFY2(!CapturedLines::with(QStringLiteral("removal in the followed share")).filter(QStringLiteral("Plans")).isEmpty(),
                     "the daily log tells of the removal in the share");
        if (kind == Kind::ShareCreate)
            QCOMPARE(CapturedLines::with(QStringLiteral("does not let this account remove \"Plans\"")).size(), 1);
        // The window is told once, of the folder, in the share that refused.
        QCOMPARE(told.count(), kind == Kind::ShareCreate ? 1 : 0);
        if (kind == Kind::ShareCreate) {
            QCOMPARE(told.first().value(1).toString(), localPath + QStringLiteral("/Plans"));
            QCOMPARE(told.first().value(3).toInt(), int(ShareAccess::Remove));
        }
    }

    void removedWhileDownloading_data()
    {
        QTest::addColumn<Kind>("kind");
        for (const KindRow& row : kKinds) {
            if (row.mode == SyncFolder::BidirectionalMode)
                QTest::newRow(row.name) << row.kind;
        }
    }

    // The client runs live; the other device saves a large new version of
    // Plans/p1.txt, and the disk removes Plans while that version is still
    // coming down. In a followed share the removal took the new version
    // from the owner's cloud. Now, in every kind of folder, the new version
    // stays in the cloud and comes back to the disk within a minute; what
    // goes is what goes in an own folder.
    void removedWhileDownloading()
    {
        QFETCH(Kind, kind);
        const KindRow& row = rowOf(kind);
        Place place = syncedPlace(row, 1);
        QVERIFY(place.folder);
        QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
        QuorvelEmulator& emu = fx.session.emu;
        const QString match = row.share ? QStringLiteral("downloadFromFavorite") : QStringLiteral("download");
        const QByteArray large = patternBytes(3 * 1024 * 1024, 'L');
        emu.clearRequests();
        // A slice of 256 KiB every 400 ms: the version takes about five
        // seconds to come down.
        emu.paceNext(match, 1, 400);
        QVERIFY(place.cloud.insert(QStringLiteral("Plans/p1.txt"), large));
        const QString staging = place.folder->localPath() + QStringLiteral("/Plans/p1.txt.parts_downloading_qvs");
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(match) > 0 && QFileInfo::exists(staging), 30000);
        QVERIFY(LocalModifier{ place.folder->localPath() }.remove(QStringLiteral("Plans")));

        TreeView want = viewOf({ { "top.txt", top }, { "Plans/p1.txt", large } });
        if (kind == Kind::ShareCreate)
            want.insert(QStringLiteral("Plans/p2.txt"), digestOf(p2));
        QTRY_COMPARE_WITH_TIMEOUT(differences(place, Expected{ want, want }), QString(), 60000);
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(differences(place, Expected{ want, want }), QString());
    }

    void removedWhileMovedThere_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("folder");
        for (Kind kind : { Kind::OwnTwoWay, Kind::ShareUpdate }) {
            QTest::newRow(qPrintable(QLatin1String(rowOf(kind).name) + QStringLiteral(", folder"))) << kind << true;
            QTest::newRow(qPrintable(QLatin1String(rowOf(kind).name) + QStringLiteral(", file"))) << kind << false;
        }
    }

    // The client runs live. The disk removes Plans (or Plans/p1.txt); just
    // as the removal's check asks for that folder, the other device (the
    // share's owner) renames Plans to Old, saves Old/new.txt and
    // Old/p1.txt anew, and makes a new, empty folder Plans. A share is
    // listed by path: the check found the new folder empty, took it for the
    // removed one and removed Old by its id, the owner's new work with it.
    // The check must know the folder it listed for the one it removes.
    void removedWhileMovedThere()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, folder);
        const KindRow& row = rowOf(kind);
        Place place = syncedPlace(row, 1);
        QVERIFY(place.folder);
        QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray plansId = emu.folderId(place.cloud.user, place.cloud.at(QStringLiteral("Plans"))).toUtf8();
        QVERIFY(!plansId.isEmpty());
        bool moved = false;
        emu.betweenNext(
            row.share ? QStringLiteral("getFavItem") : QStringLiteral("queryFolder"), 1, 1500,
            [&](const QByteArray& target, const QByteArray& body) {
                return row.share ? target.contains("/webshare/Plans/") : body.contains("\"" + plansId + "\"");
            },
            [&]() {
                moved = place.cloud.rename(QStringLiteral("Plans"), QStringLiteral("Old"))
                    && place.cloud.insert(QStringLiteral("Old/new.txt"), added)
                    && place.cloud.insert(QStringLiteral("Old/p1.txt"), p1New) && place.cloud.mkdir(QStringLiteral("Plans"));
            });
        QVERIFY(LocalModifier{ place.folder->localPath() }.remove(folder ? QStringLiteral("Plans")
                                                                         : QStringLiteral("Plans/p1.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(moved, 30000);
        // The owner's new work stays in the owner's cloud and comes down.
        const auto settled = [&]() {
            const TreeView cloud = cloudView(place);
            return cloud.value(QStringLiteral("Old/new.txt")) == digestOf(added)
                && cloud.value(QStringLiteral("Old/p1.txt")) == digestOf(p1New)
                && EndToEndFixture::diskView(place.folder->localPath()) == cloud;
        };
        for (int run = 0; run < 6 && !settled(); ++run) {
            QTest::qWait(2000);
            QVERIFY(fx.syncOnce() >= 0);
        }
        QVERIFY2(settled(), qPrintable(QStringLiteral("cloud: ") + EndToEndFixture::describe(cloudView(place))
                                       + QStringLiteral("\ndisk: ")
                                       + EndToEndFixture::describe(EndToEndFixture::diskView(place.folder->localPath()))));
        QCOMPARE(fx.syncOnce(), 0);
        QVERIFY(settled());
    }

    // The service drops the follow: the share's folder ends, kept on the
    // disk, and goes inactive. Switched on again by the user, the next run
    // finds the share still gone: the folder ends again, inactive, and the
    // run ends (it waited for the folder's listing for good, and every
    // other folder's run with it).
    void endedShareSwitchedOnAgain()
    {
        Place place = syncedPlace(rowOf(Kind::ShareUpdate), 0);
        QVERIFY(place.folder);
        QVERIFY(fx.session.emu.dropFollow(fx.session.user, place.folder->favoriteId()));
        QVERIFY(fx.syncOnce() >= 0);
        QVERIFY(place.folder->shareEnded());
        QVERIFY(place.folder->isInactivated());
        place.folder->updateInactivated(false);
        QVERIFY(fx.syncOnce() >= 0);
        QVERIFY(place.folder->isInactivated());
        QCOMPARE(fx.syncOnce(), 0);
        // Nothing of it left the disk.
        const TreeView kept = viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1 }, { "Plans/p2.txt", p2 } });
        QCOMPARE(EndToEndFixture::diskView(place.folder->localPath()), kept);
    }

    // The service drops the follow of a live share while the client is
    // idle; the user then saves two files there. The uploads' own requests
    // are the first to find the share gone, not a run's listing: the share
    // ends all the same, as a run's listing ends it. The folder goes
    // inactive, the window is told once, and both unsent changes are
    // named; nothing leaves the disk. The folder went inactive without a
    // word before (the stop that made it inactive refused the listing it
    // queued to tell a share gone from a passing failure).
    void endedShareFoundByLiveUploads()
    {
        Place place = syncedPlace(rowOf(Kind::ShareUpdate), 1);
        QVERIFY(place.folder);
        QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
        QuorvelEmulator& emu = fx.session.emu;
        QVERIFY(emu.dropFollow(fx.session.user, place.folder->favoriteId()));
        QSignalSpy told(fx.controller, &SyncController::favoriteNotFound);
        CapturedLines lines(CapturedLines::WarningsOnly);
        const LocalModifier disk{ place.folder->localPath() };
        QVERIFY(disk.insert(QStringLiteral("Plans/minutes.txt"), "the user's minutes"));
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "the user's top"));

        QTRY_VERIFY_WITH_TIMEOUT(place.folder->isInactivated(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
        QCOMPARE(told.first().at(0).toString(), place.folder->favoriteId());
        QVERIFY(place.folder->shareEnded());
        QStringList unsent = place.folder->unsentChanges();
        unsent.sort();
        QCOMPARE(unsent, (QStringList{ QStringLiteral("Plans/minutes.txt"), QStringLiteral("top.txt") }));
        // An upload's request found it first, no run's listing.
        QVERIFY(!CapturedLines::with(QStringLiteral("SYNC_FAVORITE_NOT_FOUND")).isEmpty());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(told.count(), 1);
        const TreeView kept = viewOf({ { "top.txt", QByteArray("the user's top") }, { "Plans/p1.txt", p1 },
                                       { "Plans/p2.txt", p2 }, { "Plans/minutes.txt", QByteArray("the user's minutes") } });
        QCOMPARE(EndToEndFixture::diskView(place.folder->localPath()), kept);
    }

    void newFileInAFolderTheOwnerRemoved_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("waitsForRetry");
        for (Kind kind : { Kind::OwnTwoWay, Kind::ShareUpdate, Kind::ShareCreate }) {
            QTest::newRow(rowOf(kind).name) << kind << false;
            QTest::newRow(qPrintable(QString::fromLatin1(rowOf(kind).name) + QStringLiteral(", waiting for its retry")))
                << kind << true;
        }
    }

    // Live: the owner removes Plans, and before that is announced the
    // follower writes a new file into it (live soak seed 21420, a "create"
    // share). The upload's look for a newer version finds the level gone;
    // the folder then stopped and waited for a listing that never came:
    // nothing more went up or came down in it. The new file is the
    // follower's work: it reaches the cloud, and both sides agree, with no
    // run asked for.
    void newFileInAFolderTheOwnerRemoved()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, waitsForRetry);
        Place place = syncedPlace(rowOf(kind), 1);
        QVERIFY(place.folder);
        QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
        QuorvelEmulator& emu = fx.session.emu;
        CapturedLines lines(CapturedLines::WarningsOnly);
        if (waitsForRetry) {
            // A new file the service refuses once: the folder waits for its
            // retry (as after the refused save of the seed).
            const QString post = rowOf(kind).share ? QStringLiteral("uploadToFavorite") : QStringLiteral("upload");
            emu.failNext(post, 1, 500);
            QVERIFY(LocalModifier{ place.folder->localPath() }.insert(QStringLiteral("refused once.txt"), "once"));
            QTRY_VERIFY_WITH_TIMEOUT(
                !CapturedLines::with(QStringLiteral("Retrying \"") + place.folder->localPath()).isEmpty(), 30000);
        }
        // The next poll of the change channel is held: the removal is
        // announced only after the new file's upload has looked.
        emu.delayNext(QStringLiteral("ports"), 1, 6000);
        const int polls = emu.requestCount(QStringLiteral("ports"));
        const QString elsewhere = QStringLiteral("vmos://Documents/Elsewhere");
        emu.makeFolder(fx.session.user, elsewhere);
        QVERIFY(!emu.putFile(fx.session.user, elsewhere + QStringLiteral("/ping.txt"), QByteArray::number(polls)).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("ports")) > polls, 10000);

        QVERIFY(place.cloud.remove(QStringLiteral("Plans")));
        const LocalModifier disk{ place.folder->localPath() };
        // A save of the owner's top.txt just before: one the share may
        // refuse, which sets the folder's retry.
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "the follower's top"));
        QVERIFY(disk.insert(QStringLiteral("Plans/mine.txt"), added));
        QTRY_COMPARE_WITH_TIMEOUT(place.cloud.read(QStringLiteral("Plans/mine.txt")), added, 90000);
        QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped
                                     && EndToEndFixture::diskView(place.folder->localPath()) == cloudView(place),
                                 60000);
        QCOMPARE(disk.read(QStringLiteral("Plans/mine.txt")), added);
        QVERIFY(!place.folder->isInactivated());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(EndToEndFixture::diskView(place.folder->localPath()), cloudView(place));
    }

    void fileRemovedHere_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("changedThere");
        for (const KindRow& row : kKinds) {
            if (row.mode != SyncFolder::BidirectionalMode)
                continue;
            QTest::newRow(qPrintable(QLatin1String(row.name) + QStringLiteral(", unchanged there"))) << row.kind << false;
            QTest::newRow(qPrintable(QLatin1String(row.name) + QStringLiteral(", changed there"))) << row.kind << true;
        }
    }

    // The client is stopped; the disk removes Plans/p2.txt, which the
    // other device saved anew meanwhile, or left as it was. A version the
    // last sync never saw stays in the cloud and comes back, in a share as
    // in an own folder; one it saw goes, where the share lets it; a
    // "create" share gets it back either way.
    void fileRemovedHere()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, changedThere);
        Place place = syncedPlace(rowOf(kind), 0);
        QVERIFY(place.folder);
        const QString localPath = place.folder->localPath();
        const QByteArray p2New = patternBytes(1999, 'Q');
        fx.stop();
        if (changedThere)
            QVERIFY(place.cloud.insert(QStringLiteral("Plans/p2.txt"), p2New));
        QVERIFY(LocalModifier{ localPath }.remove(QStringLiteral("Plans/p2.txt")));
        QVERIFY(fx.restart());
        place.folder = fx.folderAt(localPath);
        QVERIFY(place.folder);
        TreeView want = viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1 } });
        if (changedThere)
            want.insert(QStringLiteral("Plans/p2.txt"), digestOf(p2New));
        else if (kind == Kind::ShareCreate)
            want.insert(QStringLiteral("Plans/p2.txt"), digestOf(p2));
        const Expected expected{ want, want };
        for (int run = 0; run < 4 && !differences(place, expected).isEmpty(); ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(differences(place, expected), QString());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(differences(place, expected), QString());
    }

    void renamedOntoTheDisksFolder_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow(rowOf(Kind::OwnTwoWay).name) << Kind::OwnTwoWay;
        QTest::newRow(rowOf(Kind::ShareUpdate).name) << Kind::ShareUpdate;
    }

    // Found by the engine soak (seed 1005509). The client is stopped; the
    // other device removes Plans and renames top.txt to "Plans"; the disk
    // writes a new file into Plans. The folder goes up again with the new
    // file, and the service then holds a folder and a document of one name,
    // which no disk can. The rename failed on every run: top.txt kept its
    // old name on the disk, "Plans" in the cloud. The folder keeps the name
    // on both sides, the document takes a conflict name on both.
    void renamedOntoTheDisksFolder()
    {
        QFETCH(Kind, kind);
        Place place = syncedPlace(rowOf(kind), 0);
        QVERIFY(place.folder);
        const QString localPath = place.folder->localPath();
        fx.stop();
        QVERIFY(place.cloud.remove(QStringLiteral("Plans")));
        QVERIFY(place.cloud.rename(QStringLiteral("top.txt"), QStringLiteral("Plans")));
        QVERIFY(LocalModifier{ localPath }.insert(QStringLiteral("Plans/new.txt"), added));
        QVERIFY(fx.restart());
        place.folder = fx.folderAt(localPath);
        QVERIFY(place.folder);
        const auto expected = [&]() {
            // The folder went up whole with its new file, as a folder the
            // cloud removed does when the disk adds to it.
            TreeView want = viewOf({ { "Plans/p1.txt", p1 }, { "Plans/p2.txt", p2 }, { "Plans/new.txt", added } });
            const TreeView disk = EndToEndFixture::diskView(localPath);
            for (auto it = disk.constBegin(); it != disk.constEnd(); ++it) {
                if (it.key().startsWith(QStringLiteral("Plans (Conflicted ")) && it.value() == digestOf(top))
                    want.insert(it.key(), it.value());
            }
            return Expected{ want, want };
        };
        settle(place, expected);
        QCOMPARE(expected().disk.size(), 5);
    }

    void savedOnBothSides_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow(rowOf(Kind::OwnTwoWay).name) << Kind::OwnTwoWay;
        QTest::newRow(rowOf(Kind::ShareUpdate).name) << Kind::ShareUpdate;
    }

    // The client is stopped and the disk saves Plans/p1.txt anew; as the
    // client starts, the other device (the share's owner) saves it too,
    // just after the start listed Plans. Both versions survive,
    // in a share as in an own folder: the disk's takes a conflict name and
    // goes up beside the other, which comes down under the name.
    void savedOnBothSides()
    {
        QFETCH(Kind, kind);
        Place place = syncedPlace(rowOf(kind), 0);
        QVERIFY(place.folder);
        const QString localPath = place.folder->localPath();
        const QByteArray mine = patternBytes(1555, 'M');
        fx.stop();
        QVERIFY(LocalModifier{ localPath }.insert(QStringLiteral("Plans/p1.txt"), mine));
        // The other device saves as soon as the start has listed Plans: the
        // run sees only the disk's change, and its upload meets the other
        // version unannounced.
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray plansId = emu.folderId(place.cloud.user, place.cloud.at(QStringLiteral("Plans"))).toUtf8();
        bool saved = false;
        struct Unhook
        {
            QMetaObject::Connection hook;
            ~Unhook() { QObject::disconnect(hook); }
        } unhook;
        unhook.hook = connect(&emu, &QuorvelEmulator::requestHandled, this, [&](const QString&, int) {
            const QList<QuorvelEmulator::Request> log = emu.requests();
            if (saved || log.isEmpty())
                return;
            const QuorvelEmulator::Request& last = log.last();
            const bool listedPlans = kind == Kind::ShareUpdate
                ? last.target.contains("/webshare/Plans/")
                : last.operation == QLatin1String("queryFolder") && last.body.contains("<folder id=\"" + plansId + "\"/>");
            if (listedPlans && last.status != 0)
                saved = place.cloud.insert(QStringLiteral("Plans/p1.txt"), p1New);
        });
        QVERIFY(fx.restart());
        QVERIFY(fx.syncOnce() >= 0);
        QVERIFY(saved);
        QObject::disconnect(unhook.hook);
        place.folder = fx.folderAt(localPath);
        QVERIFY(place.folder);
        // The disk's version under the conflict name it took, if any.
        const auto expected = [&]() {
            const TreeView want = withConflictCopy(
                viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1New }, { "Plans/p2.txt", p2 } }), localPath, mine);
            return Expected{ want, want };
        };
        settle(place, expected);
        QCOMPARE(expected().disk.size(), 5);
    }

    // ---- Changes a share refuses ----

    void refusedChange_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("method");
        const struct
        {
            const char* name;
            ShareAccess::Change change;
        } changes[] = { { "save over a file", ShareAccess::Replace }, { "rename of a file", ShareAccess::Rename },
                        { "rename of a folder", ShareAccess::Rename } };
        for (int i = 0; i < 3; ++i) {
            for (int method : { 0, 1 }) {
                const QString name = QStringLiteral("\"create\" share, ") + QLatin1String(changes[i].name)
                    + (method == 0 ? QStringLiteral(", client stopped") : QStringLiteral(", client running"));
                QTest::newRow(qPrintable(name)) << i << method;
            }
        }
    }

    // In a followed share with "create" access the disk saves Plans/p1.txt
    // anew, renames it to Plans/renamed.txt, or renames Plans to Ideas,
    // with the client stopped (then started) or running. The service
    // refuses each: the disk kept its version or its name while the cloud
    // kept the owner's, for good. Now the disk is put back to what the
    // cloud holds: the saved version is kept under a conflict name and goes
    // up as a new file while the owner's comes down under the name; a
    // renamed item is back under its name. The window is told once.
    void refusedChange()
    {
        QFETCH(int, change);
        QFETCH(int, method);
        Place place = syncedPlace(rowOf(Kind::ShareCreate), method);
        QVERIFY(place.folder);
        const QString localPath = place.folder->localPath();
        const QByteArray mine = patternBytes(1555, 'M');
        const LocalModifier disk{ localPath };
        const auto act = [&]() {
            switch (change) {
            case 0:
                return disk.insert(QStringLiteral("Plans/p1.txt"), mine);
            case 1:
                return disk.rename(QStringLiteral("Plans/p1.txt"), QStringLiteral("Plans/renamed.txt"));
            default:
                return disk.rename(QStringLiteral("Plans"), QStringLiteral("Ideas"));
            }
        };
        // The disk's saved version under the conflict name it took.
        const auto expected = [&]() {
            TreeView want = viewOf({ { "top.txt", top }, { "Plans/p1.txt", p1 }, { "Plans/p2.txt", p2 } });
            if (change == 0)
                want = withConflictCopy(want, localPath, mine);
            return Expected{ want, want };
        };
        std::unique_ptr<QSignalSpy> told;
        if (method == 0) {
            fx.stop();
            QVERIFY(act());
            QVERIFY(fx.restart());
            place.folder = fx.folderAt(localPath);
            QVERIFY(place.folder);
            told.reset(new QSignalSpy(fx.controller, &SyncController::shareChangeRefused));
            for (int run = 0; run < 4 && !differences(place, expected()).isEmpty(); ++run)
                QVERIFY(fx.syncOnce() >= 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(fx.controller->state() == SyncController::Stopped, 30000);
            told.reset(new QSignalSpy(fx.controller, &SyncController::shareChangeRefused));
            QVERIFY(act());
            QTRY_COMPARE_WITH_TIMEOUT(differences(place, expected()), QString(), 60000);
        }
        QCOMPARE(differences(place, expected()), QString());
        QCOMPARE(expected().disk.size(), change == 0 ? 5 : 4);
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(differences(place, expected()), QString());
        // Told once, of the item as the disk left it.
        QCOMPARE(told->count(), 1);
        const QList<QVariant> said = told->first();
        static const char* const kLeft[] = { "/Plans/p1.txt", "/Plans/renamed.txt", "/Ideas" };
        QCOMPARE(said.value(1).toString(), localPath + QLatin1String(kLeft[change]));
        QCOMPARE(said.value(3).toInt(), int(change == 0 ? ShareAccess::Replace : ShareAccess::Rename));
    }

    // A read share's folder is never two-way: the client keeps it
    // download-only, so no save or rename of it is ever sent to be refused.
    void readShareStaysDownloadOnly()
    {
        Place place = syncedPlace(rowOf(Kind::ShareRead), 0);
        QVERIFY(place.folder);
        QVERIFY(!place.folder->setFolderMode(SyncFolder::BidirectionalMode));
        QVERIFY(!place.folder->setFolderMode(SyncFolder::UploadMode));
        QCOMPARE(place.folder->folderMode(), int(SyncFolder::DownloadMode));
        QVERIFY(!ShareAccess::allows(place.folder, ShareAccess::Replace));
        QVERIFY(!ShareAccess::allows(place.folder, ShareAccess::Rename));
        QVERIFY(!ShareAccess::allows(place.folder, ShareAccess::Remove));
    }
};

QTEST_MAIN(TestSharedRemovals)
#include "tst_sharedremovals.moc"
