// A document in the account's Devices folder that no device wrote: 50,000
// elements nested in one another (any device signed in to the account can
// put it there). Each time the client starts it reads every device's
// document; this one is passed over with one warning, the other devices'
// documents are read, and the folders go on syncing.

#include "../../engine/endtoend/endtoendfixture.h"
#include "../deviceconfig/deviceworld.h"
#include "../../support/capturedlines.h"

#include <QtTest>

namespace {

QByteArray nested(int depth)
{
    return QByteArray("<sync version=\"1.9.2\" dName=\"x\">").repeated(depth) + QByteArray("</sync>").repeated(depth);
}

} // namespace

class TestHostileDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passedOverAtEveryStart();

private:
    EndToEndFixture fx;
};

void TestHostileDocument::initTestCase()
{
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
    QVERIFY(fx.start("tst_hostiledocument"));
    QVERIFY(fx.signIn());
}

void TestHostileDocument::cleanupTestCase()
{
    fx.finish();
}

void TestHostileDocument::passedOverAtEveryStart()
{
    QuorvelEmulator& emu = fx.session.emu;
    const QString user = fx.session.user;
    const QByteArray hostile = nested(50000);
    QVERIFY(hostile.size() > 300000);
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/Hostile.xml"), hostile).isEmpty());
    const QString projects = emu.makeFolder(user, QStringLiteral("vmos://Projects"));
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/Desk.xml"),
                         deviceDocument(QStringLiteral("Desk"),
                                        { folderElement(QStringLiteral("Projects"), QStringLiteral("/p"),
                                                        QStringLiteral("vmos://Projects"), projects) }))
                 .isEmpty());
    SyncFolder* work = fx.addFolder(QStringLiteral("Work"), QStringLiteral("vmos://Documents/Work"));
    const QString workPath = work->localPath();
    const QString workCloud = work->cloudPath();

    for (int start = 1; start <= 4; ++start) {
        if (start > 1)
            QVERIFY(fx.restart());
        SyncFolder* folder = fx.folderAt(workPath);
        QVERIFY(folder);
        PromptScript prompts;
        ConfigurationManager manager(fx.guiClient.get(), fx.user, fx.model, fx.controller, QStringLiteral("English"));
        manager.setPrompts(new ScriptedPrompts(&prompts));
        std::unique_ptr<CapturedWarnings> warnings(new CapturedWarnings);
        QSignalSpy listed(&manager, &ConfigurationManager::updateDevice);
        manager.executeUpdateDeviceList(false, QString(), QString());
        const bool read = listed.wait(20000) && QTest::qWaitFor([&]() {
            return fx.guiClient->getRequests().isEmpty();
        }, 20000);
        QVERIFY(read);

        // Passed over with one warning; the other device's document read.
        QCOMPARE(CapturedWarnings::with(QStringLiteral("\"Hostile.xml\"")).size(), 1);
        bool suggested = false;
        for (SyncFolder* each : fx.user->folders())
            suggested = suggested || each->cloudPath() == QLatin1String("vmos://Projects");
        QVERIFY(suggested);

        // The folders go on syncing.
        const QString name = QStringLiteral("start%1.txt").arg(start);
        QVERIFY(fx.cloud(folder).insert(name, name.toUtf8()));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(fx.local(folder).read(name), name.toUtf8());
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(folder->cloudPath(), workCloud);
    }
}

QTEST_MAIN(TestHostileDocument)
#include "tst_hostiledocument.moc"
