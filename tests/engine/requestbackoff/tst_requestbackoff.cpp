// Which ends of a request make its folder wait: a failure backs off (the
// folder is tried again later, each time later), a cut answer among them:
// the service answered, so the connection is not taken for lost.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedwarnings.h"

#include <QtTest>

#include <functional>

namespace {

struct Row
{
    const char* name;
    // Arms the service's fault for the upload that is about to go out.
    std::function<void(QuorvelEmulator&)> arm;
};

const QList<Row>& rows()
{
    static const QList<Row> table = {
        { "upload answered 500",
          [](QuorvelEmulator& e) { e.failNext(QStringLiteral("upload"), 1, 500); } },
        // The answer's head came, its body was cut: the service answered,
        // so it is a failure like the one above, not a lost connection.
        { "upload's answer cut short",
          [](QuorvelEmulator& e) { e.cutNext(QStringLiteral("upload"), 1); } },
    };
    return table;
}

} // namespace

class TestRequestBackoff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_requestbackoff")); }
    void init()
    {
        QVERIFY(fx.signIn());
        warnings.reset(new CapturedWarnings);
    }
    void cleanup()
    {
        fx.session.emu.clearFaults();
        warnings.reset();
    }
    void cleanupTestCase() { fx.finish(); }

    void failureBacksOff_data();
    void failureBacksOff();

private:
    bool idle() const { return fx.controller->state() == SyncController::Stopped; }

    EndToEndFixture fx;
    std::unique_ptr<CapturedWarnings> warnings;
};

void TestRequestBackoff::failureBacksOff_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows().size(); ++i)
        QTest::newRow(rows().at(i).name) << i;
}

void TestRequestBackoff::failureBacksOff()
{
    QFETCH(int, row);
    const Row& r = rows().at(row);
    const QString name = QStringLiteral("Backoff%1").arg(row);
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("start.txt"), "start"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    CapturedWarnings::clear();

    QuorvelEmulator& emu = fx.session.emu;
    QSignalSpy lost(fx.controller, &SyncController::connectionDown);
    const int uploads = emu.requestCount(QStringLiteral("upload"));
    r.arm(emu);
    QVERIFY(disk.insert(QStringLiteral("log.txt"), "first version\n"));
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > uploads, 30000);
    // Backed off: the folder waits for its retry, and the connection was
    // never taken for lost.
    QTRY_VERIFY_WITH_TIMEOUT(!CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(), 20000);
    QVERIFY2(lost.isEmpty(), "the failure took the connection down");
    // Any run lists the folder and sends what was held: the file goes up.
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(cloud.read(QStringLiteral("log.txt")), QByteArray("first version\n"));
    COMPARE_THREE_VIEWS(fx, folder);
}

QTEST_MAIN(TestRequestBackoff)
#include "tst_requestbackoff.moc"
