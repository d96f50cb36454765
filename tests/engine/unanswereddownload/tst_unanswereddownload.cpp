// The service takes a download and never answers it. Given up at the
// limit, it fails like an unanswered upload: a failure of that file,
// tried again after the folder's back-off, and no lost connection: the
// client stays online and the user's other files go on, before and after.
//
// The limit is shortened here through its setter (the product keeps 60 s).

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"
#include "../../support/shortstall.h"

#include "api/transferstall.h"

#include <optional>

#include <QtTest>

namespace {

const int kLimitMs = 8000;

} // namespace

class TestUnansweredDownload : public QObject
{
    Q_OBJECT

    EndToEndFixture fx;
    std::optional<ShortStall> stall;

    SyncFolder* liveFolder(const QString& name)
    {
        return fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, SyncFolder::BidirectionalMode, 1);
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_unanswereddownload")); }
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

    void givenUpDownloadIsNoLostConnection_data()
    {
        QTest::addColumn<QString>("access");  // empty: the user's own folder
        QTest::addColumn<QString>("match");
        QTest::newRow("own folder (download manager)") << QString() << QStringLiteral("download");
        // A followed share is a sync folder like the user's own.
        QTest::newRow("followed share, read access") << QStringLiteral("read")
                                                     << QStringLiteral("downloadFromFavorite");
        QTest::newRow("followed share, update access") << QStringLiteral("update")
                                                       << QStringLiteral("downloadFromFavorite");
    }

    void givenUpDownloadIsNoLostConnection()
    {
        QFETCH(QString, access);
        QFETCH(QString, match);
        static int row = 0;
        ++row;
        QString owner = fx.session.user;
        QString root = QStringLiteral("vmos://Documents/Held%1").arg(row);
        SyncFolder* held = nullptr;
        if (access.isEmpty()) {
            held = liveFolder(QStringLiteral("Held%1").arg(row));
        } else {
            owner = QStringLiteral("ownerheld%1").arg(row);
            fx.session.emu.addAccount(owner, QStringLiteral("owner words"), QStringLiteral("Share"),
                                      QStringLiteral("Owner"));
            held = fx.addFollowedShare(owner, root, QStringLiteral("Held%1").arg(row), access, 1);
        }
        QVERIFY(held);
        SyncFolder* beside = liveFolder(QStringLiteral("Beside%1").arg(row));
        const CloudModifier heldCloud{ &fx.session.emu, owner, root };
        const LocalModifier heldDisk = fx.local(held);
        const LocalModifier besideDisk = fx.local(beside);
        const CloudModifier besideCloud = fx.cloud(beside);
        QVERIFY(fx.syncOnce() >= 0);
        QVERIFY(fx.settledLive(beside));

        CapturedLines logged(CapturedLines::WarningsOnly);
        QSignalSpy down(fx.controller, &SyncController::connectionDown);
        const int asked = fx.session.emu.requestCount(match);
        fx.session.emu.withholdNext(match, 1);
        QVERIFY(heldCloud.insert(QStringLiteral("hang.bin"), patternBytes(3000, 'h')));
        QVERIFY(QTest::qWaitFor([&]() { return fx.session.emu.requestCount(match) > asked; }, 30000));

        // Given up at the limit.
        QVERIFY(QTest::qWaitFor([&]() {
            return !CapturedLines::with(QStringLiteral("the request is given up")).isEmpty();
        }, kLimitMs + 10000));
        // After it, the client is still online and the second folder's new
        // file goes up.
        QVERIFY(besideDisk.insert(QStringLiteral("after.txt"), "written after the give-up"));
        QVERIFY(QTest::qWaitFor([&]() {
            return besideCloud.read(QStringLiteral("after.txt")) == "written after the give-up";
        }, 30000));
        QCOMPARE(down.count(), 0);
        QVERIFY(!fx.reactions->isOffline());

        // The folder's back-off brings the file down.
        QVERIFY(QTest::qWaitFor([&]() { return heldDisk.read(QStringLiteral("hang.bin")) == patternBytes(3000, 'h'); },
                                SyncController::RetryBaseMs + 30000));
        QVERIFY(QTest::qWaitFor([&]() { return fx.controller->state() == SyncController::Stopped; }, 30000));
        QCOMPARE(EndToEndFixture::describe(fx.cloudView(heldCloud.root, heldCloud.user)),
                 EndToEndFixture::describe(EndToEndFixture::diskView(held->localPath())));
        COMPARE_THREE_VIEWS(fx, beside);
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(down.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUnansweredDownload)
#include "tst_unanswereddownload.moc"
