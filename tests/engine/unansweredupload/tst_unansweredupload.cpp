// The service takes an upload and never answers it. That one request must
// hold nothing else: the user's other files of the folder and of a second
// folder go up and the cloud's changes come down while it waits; the log
// and the run's progress name the file as waiting for the service's
// answer; once the limit gives it up, the folder's back-off sends it again
// and it reaches the cloud.
//
// The limit is shortened here through its setter (the product keeps 60 s):
// a story per kind of upload must not take minutes. QUORVEL_STALL_LIMIT_MS
// sets another (60000 runs the table at the product's limit, some ten
// minutes in all).

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"
#include "../../support/shortstall.h"

#include "api/transferstall.h"

#include <optional>

#include <QtTest>

namespace {

// Given up after 20 s, named as waiting after 5 s: the others must be in
// well before the give-up, or they waited for it.
const int kLimitMs = qEnvironmentVariableIntValue("QUORVEL_STALL_LIMIT_MS") > 0
                         ? qEnvironmentVariableIntValue("QUORVEL_STALL_LIMIT_MS")
                         : 20000;

struct FaultArm
{
    QString match;  // the emulator's name for the held request
    bool stored;    // carried out and left unanswered, or never carried out
};

} // namespace

class TestUnansweredUpload : public QObject
{
    Q_OBJECT

    EndToEndFixture fx;
    std::optional<ShortStall> stall;

    SyncFolder* liveFolder(const QString& name)
    {
        return fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, SyncFolder::BidirectionalMode, 1);
    }

    // The disk and the folder's cloud side (the user's own, or the share's
    // owner's) agree, the controller idle, for two seconds.
    bool settled(SyncFolder* folder, const CloudModifier& cloud)
    {
        QElapsedTimer since;
        QString last;
        return QTest::qWaitFor([&]() {
            const TreeView disk = EndToEndFixture::diskView(folder->localPath());
            const QString now = EndToEndFixture::describe(disk);
            if (disk != fx.cloudView(cloud.root, cloud.user) || fx.controller->state() != SyncController::Stopped
                || now != last) {
                last = now;
                since.restart();
                return false;
            }
            return since.elapsed() > 2000;
        }, 60000);
    }

    // A share of another account that the user follows with "create"
    // access, synced live into a local folder as the follow dialog adds it.
    SyncFolder* followedShare(const QString& name, QString* owner)
    {
        *owner = QStringLiteral("owner%1").arg(name.toLower());
        fx.session.emu.addAccount(*owner, QStringLiteral("owner words"), QStringLiteral("Share"),
                                  QStringLiteral("Owner"));
        return fx.addFollowedShare(*owner, QStringLiteral("vmos://Documents/") + name, name, QStringLiteral("create"), 1);
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_unansweredupload")); }
    void init()
    {
        QVERIFY(fx.signIn());
        stall.emplace(kLimitMs);
    }
    void cleanup()
    {
        fx.session.emu.clearFaults();
        stall.reset();
    }
    void cleanupTestCase() { fx.finish(); }

    void othersGoOnWhileOneUploadWaits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("match");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("share");
        // At most 2,000 bytes: one multipart post of the API client.
        QTest::newRow("small file, never carried out") << 700 << QStringLiteral("upload") << false << false;
        QTest::newRow("small file, stored and never answered") << 700 << QStringLiteral("upload") << true << false;
        // Larger: the upload manager's token request, then a segment.
        QTest::newRow("segmented, the segment never answered") << 50000 << QStringLiteral("uploadSegment") << false
                                                               << false;
        QTest::newRow("segmented, the token never answered") << 50000 << QStringLiteral("uploadSession") << false
                                                             << false;
        // A followed share is a sync folder like the user's own: its
        // uploads go up through the share, one post each.
        QTest::newRow("followed share (create access), never carried out")
            << 700 << QStringLiteral("uploadToFavorite") << false << true;
    }

    void othersGoOnWhileOneUploadWaits()
    {
        QFETCH(int, size);
        QFETCH(QString, match);
        QFETCH(bool, stored);
        QFETCH(bool, share);
        // Two live folders of the same account, both synced and idle (new
        // ones for each row: the cloud keeps what the rows before stored).
        static int row = 0;
        ++row;
        QString owner;
        SyncFolder* held = share ? followedShare(QStringLiteral("Team%1").arg(row), &owner)
                                 : liveFolder(QStringLiteral("Held%1").arg(row));
        QVERIFY(held);
        SyncFolder* beside = liveFolder(QStringLiteral("Beside%1").arg(row));
        const LocalModifier heldDisk = fx.local(held);
        const LocalModifier besideDisk = fx.local(beside);
        const CloudModifier heldCloud = share ? CloudModifier{ &fx.session.emu, owner,
                                                              QStringLiteral("vmos://Documents/Team%1").arg(row) }
                                              : fx.cloud(held);
        const CloudModifier besideCloud = fx.cloud(beside);
        QVERIFY(heldDisk.insert(QStringLiteral("first.txt"), "synced before"));
        QVERIFY(besideDisk.insert(QStringLiteral("first.txt"), "synced before too"));
        QVERIFY(fx.syncOnce() > 0);
        QVERIFY(settled(held, heldCloud));
        QVERIFY(fx.settledLive(beside));

        CapturedLines logged(CapturedLines::WarningsOnly);
        QStringList waitingShown;
        QObject here;
        connect(fx.controller, &SyncController::syncProgress, &here,
                [&waitingShown](QString activity, QString, QString path) {
                    if (activity == QLatin1String("Waiting for the service's answer"))
                        waitingShown << path;
                }, Qt::QueuedConnection);

        // The service takes the file's request and never answers it.
        const int asked = fx.session.emu.requestCount(match);
        if (stored)
            fx.session.emu.answerLateNext(match, 1, 10 * 60 * 1000);
        else
            fx.session.emu.withholdNext(match, 1);
        const QByteArray hang = patternBytes(size, 'h');
        QVERIFY(heldDisk.insert(QStringLiteral("hang.bin"), hang));
        QVERIFY(QTest::qWaitFor([&]() { return fx.session.emu.requestCount(match) > asked; }, 30000));
        QElapsedTimer sinceHeld;
        sinceHeld.start();

        // Meanwhile: another file of that folder, one of the second folder,
        // and a file another device puts into the held folder's cloud side.
        QVERIFY(heldDisk.insert(QStringLiteral("other.txt"), "written while the upload waits"));
        QVERIFY(besideDisk.insert(QStringLiteral("beside.txt"), "written in the second folder"));
        QVERIFY(heldCloud.insert(QStringLiteral("from-cloud.txt"), "made by another device"));
        const bool othersIn = QTest::qWaitFor([&]() {
            return heldCloud.read(QStringLiteral("other.txt")) == "written while the upload waits"
                   && besideCloud.read(QStringLiteral("beside.txt")) == "written in the second folder"
                   && heldDisk.read(QStringLiteral("from-cloud.txt")) == "made by another device";
        }, kLimitMs);
        const qint64 othersAfter = sinceHeld.elapsed();
        QVERIFY2(othersIn, "the other files waited behind the unanswered upload");
        // In before the held request was given up: they did not wait for it.
        QVERIFY2(othersAfter < kLimitMs - 3000, qPrintable(QStringLiteral("%1 ms").arg(othersAfter)));

        // While it waits, the log and the run's progress name it.
        QVERIFY(QTest::qWaitFor([&]() { return waitingShown.contains(QStringLiteral("hang.bin")); }, kLimitMs));
        QVERIFY2(!CapturedLines::matching(QRegularExpression(
                     "waiting for the service's answer for \\d+ s: \"hang.bin\" \\(Uploading\\)")).isEmpty(),
                 qPrintable(CapturedLines::all().join(QLatin1Char('\n'))));

        // Given up at the limit and sent again after the folder's back-off:
        // the held file reaches the cloud whole.
        QVERIFY(QTest::qWaitFor([&]() { return !CapturedLines::with(QStringLiteral("the request is given up")).isEmpty(); },
                                kLimitMs));
        // (A service that stored it meanwhile holds it already: the retry
        // then records it.)
        const QString rootId = held->snapshot()->folderId();
        QVERIFY(QTest::qWaitFor([&]() {
            return heldCloud.read(QStringLiteral("hang.bin")) == hang
                   && EndToEndFixture::databaseView(rootId).contains(QStringLiteral("hang.bin"));
        }, SyncController::RetryBaseMs + 30000));
        QVERIFY(settled(held, heldCloud));
        QVERIFY(fx.settledLive(beside));
        const TreeView disk = EndToEndFixture::diskView(held->localPath());
        QCOMPARE(EndToEndFixture::describe(fx.cloudView(heldCloud.root, heldCloud.user)), EndToEndFixture::describe(disk));
        QCOMPARE(EndToEndFixture::describe(EndToEndFixture::databaseView(rootId)),
                 EndToEndFixture::describe(EndToEndFixture::sizesOf(held->localPath(), disk)));
        COMPARE_THREE_VIEWS(fx, beside);
        QCOMPARE(fx.syncOnce(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUnansweredUpload)
#include "tst_unansweredupload.moc"
