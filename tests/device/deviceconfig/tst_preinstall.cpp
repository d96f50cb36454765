// The preinstall document: a device without a document of its own sets up
// the folders it lists, within the places a document may choose.

#include "gui/dialogs/configurationdialogs.h"
#include "tests.h"
#include "deviceworld.h"

#include "device/configurationpaths.h"
#include "gui/dialogs/remotedialog.h"
#include "cloud/cloudfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Data rows are written with %HOME% and filled in only when a row runs. Every occurrence is
// replaced, and text without it comes back unchanged: "%HOME%/Music" becomes the test home plus
// "/Music", while "/tmp/x" stays as it is.
QString withHome(QString text)
{
    return text.replace(QStringLiteral("%HOME%"), testHome());
}

} // namespace

// Rows of rules() each play a whole preinstall run against a fresh DeviceWorld, while pathBounds()
// asks the path check directly. The remaining tests cover a device with its own document, removal
// by a later document, and the dialogs behind the questions. The emulator session is shared by all
// of them, so initTestCase() has to start it first.
class TestPreinstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rules_data();
    void rules();
    void ownDocumentSkipsPreinstall();
    void removalOnlyWhenAllowed();
    void promptRendering();
    void questionsReachTheWindowsDialogs();
    void pathBounds_data();
    void pathBounds();

private:
    // Counts up before use, so the names run pre1, pre2 and so on. Each DeviceWorld takes a new
    // one, which keeps one row from sharing an account name with another. The home directory is
    // still shared, so folders made by one row are on disk for the next.
    QString nextAccount() { return QStringLiteral("pre%1").arg(++accounts); }

    EmulatorSession session;
    int accounts = 0;
};

void TestPreinstall::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants and needs pointer types like these registered
    // by name, so this has to happen before a spy is created.
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
    qRegisterMetaType<SyncFolder*>("SyncFolder*");
    // When this check fails in initTestCase(), Qt Test runs none of the test functions.
    QVERIFY(session.start());
}

// Each row gives a document, the folders present beforehand and every effect expected of the run.
// The values are streamed in the order of the columns, so a new column needs a value at the same
// position in each row.
void TestPreinstall::rules_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("existing");     // "local|cloud|id|type|sync method"
    // Compared as a list, so the order matters as well as the paths.
    QTest::addColumn<QStringList>("made");         // local paths of new folders
    // Each entry is "box:" or "remote:", then the heading and the message around a bar. The texts
    // are matched exactly, doubled spaces included.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("syncNow");
    QTest::addColumn<bool>("syncAll");
    // True when the run leaves a Laptop.xml with content in it.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("notMade");          // a path that must not appear

    // %1 takes the folder's name when one folder is added and the number of folders when there are
    // more.
    const QString adding = QStringLiteral("remote: Do you want to add '%1' as a sync folders? | "
                                          "A new folder will be created in your 'Pictures' folder");
    const QString music = QStringLiteral("<syncfolder newFolder=\"true\" syncNow=\"true\" path=\"%HOME%/Music\""
                                         " cloudPath=\"vmos://Music\" folderId=\"1\"/>");
    // Builds a whole document around one new folder without syncNow, so rows using it expect no
    // sync. arg() replaces only numbered markers, so a %HOME% in the path survives until
    // withHome() fills it.
    auto element = [](const QString& path) {
        return QStringLiteral("<sync><syncfolder newFolder=\"true\" path=\"%1\" cloudPath=\"vmos://X/New\""
                              " folderId=\"1\"/></sync>").arg(path);
    };

    QTest::newRow("new folder, synced now")
        << "<sync>" + music + "</sync>" << QStringList() << QStringList{ "%HOME%/Music" }
        << QStringList{ adding.arg("Music") } << 1 << false << true << QString();
    // syncAll changes the outcome for the same Music element: the folder is still made, but
    // without a question or a saved document, and one onSyncNow replaces the executeSyncNow that
    // the element's own syncNow would bring.
    QTest::newRow("sync all")
        << "<sync syncAll=\"true\">" + music + "</sync>" << QStringList() << QStringList{ "%HOME%/Music" }
        << QStringList() << 0 << true << false << QString();
    // "pictures" is accepted although it is no absolute path. The folder goes under Pictures in
    // the home directory and is named after the end of the cloud path, here "Camera Collection".
    QTest::newRow("pictures")
        << "<sync><syncfolder newFolder=\"true\" path=\"pictures\" cloudPath=\"vmos://Documents/Pictures/Camera "
           "Collection\" folderId=\"1\"/></sync>"
        << QStringList() << QStringList{ "%HOME%/Pictures/Camera Collection" }
        << QStringList{ adding.arg("Camera Collection") } << 0 << false << true << QString();
    // Two folders share one question, which shows the number 2 in place of a name. Only Music
    // carries syncNow, hence a single sync.
    QTest::newRow("two new folders")
        << "<sync>" + music + "<syncfolder newFolder=\"true\" path=\"%HOME%/Films\" cloudPath=\"vmos://Films\""
           " folderId=\"2\"/></sync>"
        << QStringList() << QStringList{ "%HOME%/Music", "%HOME%/Films" } << QStringList{ adding.arg(2) } << 1
        << false << true << QString();
    // A refused path is dropped silently: no question, no sync, no saved document. The path must
    // not exist before the run, since a leftover directory would fail the row.
    QTest::newRow("outside home") << element("/tmp/qvs-preinstall-evil") << QStringList() << QStringList()
                                  << QStringList() << 0 << false << false << "/tmp/qvs-preinstall-evil";
    // The path climbs out of home by way of "a". Looking for "a" shows that not even the first
    // part of a refused path was created.
    QTest::newRow("parent segments") << element("%HOME%/a/../../qvs-escaped") << QStringList() << QStringList()
                                     << QStringList() << 0 << false << false << "%HOME%/a";
    QTest::newRow("hidden segment") << element("%HOME%/.ssh/keys") << QStringList() << QStringList()
                                    << QStringList() << 0 << false << false << "%HOME%/.ssh";
    QTest::newRow("data location") << element("%HOME%/appdata/QuorvelTest/x") << QStringList() << QStringList()
                                   << QStringList() << 0 << false << false << "%HOME%/appdata/QuorvelTest/x";
    // Home exists in any case, so there is no path to look for; the empty list of made folders is
    // what proves the refusal.
    QTest::newRow("home itself") << element("%HOME%") << QStringList() << QStringList() << QStringList() << 0
                                 << false << false << QString();
    QTest::newRow("relative path") << element("Music") << QStringList() << QStringList() << QStringList() << 0
                                   << false << false << QString();
    // The existing folder has type 1, the default folder. A new folder inside it is refused
    // through a message box, whereas an ordinary sync folder brings up the remote dialog.
    QTest::newRow("inside the default folder")
        << element("%HOME%/Documents/Quorvel/New")
        << QStringList{ "%HOME%/Documents/Quorvel|vmos://Documents/Quorvel|9|1|1" } << QStringList()
        << QStringList{ "box: Quorvel folder error | Your files will be synced to your Quorvel folder" } << 0
        << false << false << "%HOME%/Documents/Quorvel/New";
    QTest::newRow("inside a sync folder")
        << element("%HOME%/Stuff/New") << QStringList{ "%HOME%/Stuff|vmos://Stuff|8|0|0" } << QStringList()
        << QStringList{ "remote: Your \"New\" folder is in your \"Stuff\" sync folder  | Your files in  the "
                        "\"New\" folder will be synced through your \"Stuff\" folder" }
        << 0 << false << false << "%HOME%/Stuff/New";
    // Differs from the row above only in the sync method, 1 instead of 0: the folder is refused
    // just the same, but nobody is asked.
    QTest::newRow("inside a live-sync folder")
        << element("%HOME%/Live/New") << QStringList{ "%HOME%/Live|vmos://Live|8|0|1" } << QStringList()
        << QStringList() << 0 << false << false << "%HOME%/Live/New";
    // The document names a folder the user already has, so newFolder adds nothing and only syncNow
    // takes effect.
    QTest::newRow("existing folder synced now")
        << "<sync><syncfolder newFolder=\"true\" syncNow=\"true\" path=\"%HOME%/Docs\" cloudPath=\"vmos://Docs\""
           " folderId=\"5\"/></sync>"
        << QStringList{ "%HOME%/Docs|vmos://Docs|5|0|0" } << QStringList() << QStringList() << 1 << false << false
        << QString();
    // The folder must outlive a deleteFolder element that arrives by the preinstall document;
    // rules() checks at its end that the earlier folders are still there.
    QTest::newRow("removal is not for a new device")
        << "<sync><syncfolder deleteFolder=\"true\" path=\"%HOME%/Docs\" cloudPath=\"vmos://Docs\""
           " folderId=\"5\"/></sync>"
        << QStringList{ "%HOME%/Docs|vmos://Docs|5|0|0" } << QStringList() << QStringList() << 0 << false << false
        << QString();
}

void TestPreinstall::rules()
{
    QFETCH(QString, document);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, made);
    QFETCH(QStringList, asked);
    QFETCH(int, syncNow);
    QFETCH(bool, syncAll);
    QFETCH(bool, saved);
    QFETCH(QString, notMade);

    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    QList<SyncFolder*> before;
    for (const QString& line : qAsConst(existing)) {
        const QStringList parts = withHome(line).split(QLatin1Char('|'));
        QVERIFY(QDir().mkpath(parts.at(0)));
        SyncFolder* folder = world.addFolder(parts.at(0), parts.at(1), parts.at(2));
        folder->setFolderType(parts.at(3).toInt());
        folder->setFolderSyncMode(parts.at(4).toInt());
        before << folder;
    }
    // Only the preinstall document is put in place. With no Laptop.xml, the device has no document
    // of its own and falls back to this one.
    world.putDocument(QStringLiteral("preinstall_sync.xml"), withHome(document).toUtf8());
    // The spies must exist before listAndRead(), as they record only what is emitted after their
    // creation.
    QSignalSpy syncOne(world.manager.get(), &ConfigurationManager::executeSyncNow);
    QSignalSpy syncEverything(world.manager.get(), &ConfigurationManager::onSyncNow);
    QSignalSpy added(world.manager.get(), &ConfigurationManager::folderAdded);

    QVERIFY(world.listAndRead());
    QVERIFY(world.settle());

    QStringList newPaths;
    // New folders are told from the earlier ones by pointer, so an existing folder that was merely
    // synced does not count as made.
    for (SyncFolder* folder : world.user.folders()) {
        if (!before.contains(folder))
            newPaths << folder->localPath();
    }
    QStringList expected;
    for (const QString& path : qAsConst(made))
        expected << withHome(path);
    QCOMPARE(newPaths, expected);
    for (const QString& path : qAsConst(expected))
        QVERIFY2(QDir(path).exists(), qPrintable(path));
    QCOMPARE(added.size(), expected.size());
    if (!notMade.isEmpty())
        QVERIFY2(!QFileInfo::exists(withHome(notMade)), qPrintable(withHome(notMade)));
    // The whole list is compared, so an unexpected extra question fails the row too.
    QCOMPARE(world.prompts.asked, asked);
    QCOMPARE(syncOne.size(), syncNow);
    QCOMPARE(syncEverything.size(), syncAll ? 1 : 0);
    QCOMPARE(world.document(QStringLiteral("Laptop.xml")).isEmpty(), !saved);
    for (SyncFolder* folder : qAsConst(before))
        QVERIFY(world.user.folders().contains(folder));
    // The check must also be over after a refused or empty outcome, not just after a folder was
    // added.
    QVERIFY(!world.manager->isRemoteCheckRunning());
}

void TestPreinstall::ownDocumentSkipsPreinstall()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {}));
    world.putDocument(QStringLiteral("preinstall_sync.xml"),
                      withHome("<sync><syncfolder newFolder=\"true\" path=\"%HOME%/Skipped\" cloudPath=\"vmos://S\""
                               " folderId=\"1\"/></sync>").toUtf8());
    QVERIFY(world.listAndRead());
    QVERIFY(world.settle());
    // One download means that only the device's own document was fetched; the preinstall document
    // was not even read.
    QCOMPARE(session.emu.requestCount(QStringLiteral("download")), 1);
    QCOMPARE(world.user.folderCount(), 0);
    QVERIFY(!QFileInfo::exists(testHome() + QStringLiteral("/Skipped")));
}

void TestPreinstall::removalOnlyWhenAllowed()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {}));
    QVERIFY(world.listAndRead());
    const QString local = testHome() + QStringLiteral("/Gone-") + world.account;
    QVERIFY(QDir().mkpath(local));
    // The folders are matched by cloud path and id, as the elements below carry no local path.
    SyncFolder* folder = world.addFolder(local, QStringLiteral("vmos://Gone"), QStringLiteral("5"));
    folder->setName(QStringLiteral("Gone"));
    SyncFolder* quorvel = world.addFolder(testHome() + QStringLiteral("/Q"), QStringLiteral("vmos://Q"),
                                          QStringLiteral("6"));
    quorvel->setFolderType(1);
    const QByteArray document = "<sync><syncfolder deleteFolder=\"true\" cloudPath=\"vmos://Gone\" folderId=\"5\"/>"
                                "<syncfolder deleteFolder=\"true\" cloudPath=\"vmos://Q\" folderId=\"6\"/></sync>";

    // The same document is delivered twice. With "true" as second argument the deletion is
    // ignored; without it, further down, the folder goes.
    world.manager->onGetConfigXmlRequestLoaded(document, QStringLiteral("true"));
    QVERIFY(world.user.folders().contains(folder));

    QSignalSpy removed(world.controller.get(), &SyncController::folderRemovedSuccess);
    world.manager->onGetConfigXmlRequestLoaded(document);
    QVERIFY(!world.user.folders().contains(folder));
    QVERIFY(world.user.folders().contains(quorvel));   // the default folder stays
    QCOMPARE(world.prompts.asked, QStringList{ "remote: Quorvel Sync successfully removed the sync folder \"Gone\"  | "
                                               "Removed a sync folder remotely" });
    // The folder leaves the user's list during the call, but the success signal comes later
    // through the event loop, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 10000);
    // Removing a sync folder ends the syncing only; the local directory stays on disk.
    QVERIFY(QDir(local).exists());
    QVERIFY(world.settle());
    QVERIFY(world.document(QStringLiteral("Laptop.xml")).contains("vmos://Q"));
}

void TestPreinstall::promptRendering()
{
    // The question of a folder that lands inside a sync folder, as the
    // manager puts it through the application's remote-change dialog.
    ConfigurationPrompts::Remote question;
    question.heading = QStringLiteral("Your \"Inner\" folder is in your \"Stuff\" sync folder ");
    question.message = QStringLiteral("Your files in  the \"Inner\" folder will be synced through your \"Stuff\" folder");
    question.titleArg = QStringLiteral("Stuff");
    question.kind = 1;
    question.showCheckBox = true;
    // The builder hands over a plain pointer, and the caller owns the dialog.
    std::unique_ptr<RemoteDialog> dialog(ConfigurationDialogs::buildRemoteDialog(question));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->windowTitle(), QString("Sync Stuff"));
    QCOMPARE(dialog->findChild<QLabel*>("productNameLabel")->text(), question.heading);
    QCOMPARE(dialog->findChild<QLabel*>("label")->text(), question.message);
    QCheckBox* check = dialog->findChild<QCheckBox*>("chbSync");
    // isVisible() is true only once the window itself is shown, so this has to follow the wait for
    // exposure.
    QVERIFY(check && check->isVisible());
    // Nobody has clicked yet, so the box starts out ticked.
    QVERIFY(dialog->syncChecked());
    const QString file = QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/deviceconfig_remotedialog.png");
    QVERIFY(dialog->grab().save(file));

    // Without the check box nothing can be ticked.
    question.showCheckBox = false;
    std::unique_ptr<RemoteDialog> plain(ConfigurationDialogs::buildRemoteDialog(question));
    QVERIFY(!plain->syncChecked());
}

namespace {

// Hands the next modal window that opens to `press` (which answers it and
// returns true, or returns false to wait for another).
void pressWhenShown(const std::function<bool(QWidget*)>& press)
{
    // The timer has to outlive this function, because the dialog opens only after it returns. It
    // has no parent and deletes itself once `press` has answered; until then it keeps polling.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, press] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && press(modal)) {
            // Stopped at once, so that no further tick can answer a dialog opened later.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

bool pressBoxButton(QWidget* window, QMessageBox::StandardButton which)
{
    auto* box = qobject_cast<QMessageBox*>(window);
    // A missing button counts as the wrong window: returning false keeps the timer polling.
    if (!box || !box->button(which))
        return false;
    box->button(which)->click();
    return true;
}

} // namespace

void TestPreinstall::questionsReachTheWindowsDialogs()
{
    ConfigurationPrompts prompts;
    ConfigurationPrompts::Remote question;
    question.heading = QStringLiteral("Your \"Inner\" folder is in your \"Stuff\" sync folder ");
    question.message = QStringLiteral("Your files will be synced through your \"Stuff\" folder");
    question.titleArg = QStringLiteral("Stuff");
    question.kind = 1;
    question.showCheckBox = true;

    // Nobody answers: every question is declined, nothing is ticked.
    bool checked = true;
    QVERIFY(!prompts.remoteDialog(question, &checked));
    QVERIFY(!checked);
    QVERIFY(!prompts.messageBox(QStringLiteral("Title"), QStringLiteral("Text"), QString(), true));

    // The window's dialogs answer: what the user pressed comes back.
    ConfigurationDialogs::answer(&prompts);
    // Set up before the question is put, since the call below blocks in the dialog until something
    // answers it.
    pressWhenShown([](QWidget* window) {
        auto* dialog = qobject_cast<RemoteDialog*>(window);
        if (dialog)
            dialog->accept();
        return dialog != nullptr;
    });
    QVERIFY(prompts.remoteDialog(question, &checked));
    // The dialog was accepted without touching the box, so this is its initial tick coming back.
    QVERIFY(checked);
    pressWhenShown([](QWidget* window) {
        auto* dialog = qobject_cast<RemoteDialog*>(window);
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    });
    QVERIFY(!prompts.remoteDialog(question, &checked));

    pressWhenShown([](QWidget* window) { return pressBoxButton(window, QMessageBox::Ok); });
    QVERIFY(prompts.messageBox(QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("More"), true));
    // Passing true as the last argument gives the box a Cancel button beside Ok. Without one,
    // pressBoxButton() would keep declining and the box would stay open.
    pressWhenShown([](QWidget* window) { return pressBoxButton(window, QMessageBox::Cancel); });
    QVERIFY(!prompts.messageBox(QStringLiteral("Title"), QStringLiteral("Text"), QString(), true));
    // A notice with Ok alone is never a yes.
    pressWhenShown([](QWidget* window) { return pressBoxButton(window, QMessageBox::Ok); });
    QVERIFY(!prompts.messageBox(QStringLiteral("Title"), QStringLiteral("Text"), QString(), false));
}

void TestPreinstall::pathBounds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("folder in home") << "%HOME%/Music" << true;
    QTest::newRow("deeper in home") << "%HOME%/Pictures/Camera Collection" << true;
    // A link is judged by where it leads: linkin points to Real inside home, so a path through it
    // is accepted even though "x" does not exist.
    QTest::newRow("link to a place in home") << "%HOME%/linkin/x" << true;
    QTest::newRow("home itself") << "%HOME%" << false;
    QTest::newRow("outside home") << "/tmp/x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("relative") << "Music" << false;
    // Refused for the segment itself, although the path would resolve to "b" inside home.
    QTest::newRow("parent segment") << "%HOME%/a/../b" << false;
    QTest::newRow("dot segment") << "%HOME%/./b" << false;
    QTest::newRow("hidden segment") << "%HOME%/.hidden/x" << false;
    QTest::newRow("in the data location") << "%HOME%/appdata/QuorvelTest/DeviceConfig/x" << false;
    // The parent of the data location is refused as well, because syncing it would take in the
    // data inside.
    QTest::newRow("holding the data location") << "%HOME%/appdata" << false;
    // The text of the path lies in home, but linkout leads to the temporary directory.
    QTest::newRow("link out of home") << "%HOME%/linkout/x" << false;
}

void TestPreinstall::pathBounds()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QVERIFY(QDir().mkpath(testHome() + QStringLiteral("/Real")));
    // QFile::link() takes the target first and the link's name second. The links are made anew for
    // each row; once they exist the call fails and the earlier link serves, so the result is not
    // checked.
    QFile::link(testHome() + QStringLiteral("/Real"), testHome() + QStringLiteral("/linkin"));
    QFile::link(QDir::tempPath(), testHome() + QStringLiteral("/linkout"));
    QCOMPARE(ConfigurationPaths::isAcceptedLocalPath(withHome(path)), accepted);
}

// Returns Qt Test's result, 0 when everything passed. No application object is created here, so
// the caller must already have a QApplication for the dialog tests.
int runPreinstallTests(int argc, char* argv[])
{
    TestPreinstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preinstall.moc"
