// The update dialog with packages the emulator serves: only a package whose
// SHA-256 matches the version document's runs.

#include "../dialogs/dialogtesting.h"
#include "../../api/apioperations/emulatorsession.h"

#include "gui/dialogs/updatedialog.h"
#include "gui/mainwindow/updateoffer.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace DialogTesting;

// Stands in for the browser. initTestCase registers open() as the handler for https addresses, so
// a page the dialog opens through QDesktopServices ends up in this list instead of launching a
// program.
class PageCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to stay a slot taking one QUrl: QDesktopServices calls the handler by its name, so a
    // rename here would go unnoticed by the compiler.
    void open(const QUrl& url) { opened << url; }
};

class TestUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each test function and each data row, while initTestCase runs once
    // for the whole program.
    void init();

    void versionDocument();
    void newerVersions_data();
    void newerVersions();
    void packageFileNames_data();
    void packageFileNames();

    void matchingChecksumRunsPackage();
    void mismatchRunsNothing();
    void missingChecksumOffersPage();
    void autoUpdateWaitsForTheDialog();
    void progressAndCancel();
    void failedDownloadRetried();
    void closingIsNoUpdate();
    void screenshots();

private:
    // A harmless program: writes its arguments into the marker file.
    QByteArray program() const
    {
        // The script holds the path of the temporary folder, so its bytes and its checksum differ
        // from run to run. That is why the tests compute sha256(program()) instead of comparing
        // with a constant. Within one run the path is fixed, so each call gives the same bytes.
        return "#!/bin/sh\necho \"$@\" > '" + marker().toUtf8() + "'\n";
    }
    QString marker() const { return work.filePath(QStringLiteral("marker")); }
    static QString sha256(const QByteArray& bytes)
    {
        // toHex() gives lower-case digits; versionDocument relies on this when it expects an
        // upper-case checksum to come back in lower case.
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // Looks the label up by object name, so renaming it in the dialog's form means changing it
    // here as well. The same holds for button().
    QLabel* status(QDialog* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("label")); }
    QPushButton* button(QDialog* dialog, const char* name)
    {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    EmulatorSession session;
    // Declared after the session, so it is destroyed before the emulator it talks to.
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir home;
    QTemporaryDir work;
    QUrl packageUrl;
    PageCatcher pages;
};

void TestUpdateDialog::initTestCase()
{
    // The test-mode data folder lies under the home folder and is shared by
    // every test program running at the same time (the dialog gallery shows
    // this dialog too): a home of our own keeps the updates folder ours.
    QVERIFY(home.isValid());
    // Has to come before the first lookup of a standard path, because the folders are derived from
    // HOME. The organisation and application names set below can become part of those paths too.
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Sync"));
    QVERIFY(session.start());
    client = session.newClient();
    // Needs the started session. The address is kept because most tests hand it to their dialogs,
    // and its last segment becomes the file name of the downloaded package.
    packageUrl = session.emu.setUpdatePackage(QStringLiteral("quorvel-sync-1.10.0.run"), program());
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "open");
}

void TestUpdateDialog::init()
{
    // Each test starts without packages, marker, emulator faults, counted requests or opened
    // pages. Otherwise a package or marker left by an earlier test could satisfy a check, and the
    // exact request counts would not add up.
    QDir(Updatedialog::updatesFolder()).removeRecursively();
    QFile::remove(marker());
    session.emu.clearFaults();
    session.emu.clearRequests();
    pages.opened.clear();
}

void TestUpdateDialog::versionDocument()
{
    // The older revision and the old notes come first, and the checksum is in upper case. The
    // newer revision and the second description are expected back, with the checksum in lower
    // case, since QCOMPARE distinguishes case.
    const QByteArray document = "<versions>"
                                "<revision version=\"1.9.0\">https://old.example/a.run</revision>"
                                "<revision version=\"1.10.0\" sha256=\"" + sha256(program()).toUpper().toUtf8() + "\">"
                                + packageUrl.toString().toUtf8() + "</revision>"
                                "<description>Old notes</description><description>New notes</description>"
                                "</versions>";
    session.emu.setVersionDocument(document);
    // The spy is attached before the request goes out, so the answer cannot arrive unseen.
    QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getRequestLoaded);
    client->get(session.emu.versionDocumentUrl().toString());
    QVERIFY(loaded.wait(10000));
    const UpdateOffer offer = UpdateOffer::fromVersionDocument(loaded.at(0).at(0).toByteArray());
    QCOMPARE(offer.version, QStringLiteral("1.10.0"));
    QCOMPARE(offer.downloadUrl, packageUrl.toString());
    QCOMPARE(offer.sha256, sha256(program()));
    QCOMPARE(offer.description, QStringLiteral("New notes"));
    // A well-formed document without any revision must give an invalid offer, not an offer with
    // empty fields that looks usable.
    QVERIFY(!UpdateOffer::fromVersionDocument("<versions/>").isValid());
}

void TestUpdateDialog::newerVersions_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("newer");
    // Rows are compared with 1.9.2. Here the parts have to be compared as numbers: 10 is greater
    // than 9, whereas as text "1.10.0" would sort before "1.9.2".
    QTest::newRow("1.10.0") << "1.10.0" << true;
    QTest::newRow("2.0.0") << "2.0.0" << true;
    QTest::newRow("1.9.3") << "1.9.3" << true;
    QTest::newRow("same") << "1.9.2" << false;
    QTest::newRow("older") << "1.8.9" << false;
    // Numerically 1.10 would be ahead of 1.9.2, but a version without exactly three parts does not
    // count as newer.
    QTest::newRow("two parts") << "1.10" << false;
}

void TestUpdateDialog::newerVersions()
{
    QFETCH(QString, offered);
    QTEST(UpdateOffer::isNewer(offered, QStringLiteral("1.9.2")), "newer");
    QVERIFY(!UpdateOffer::isNewer(offered, QStringLiteral("1.9.2.1")));
}

void TestUpdateDialog::packageFileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("address") << "https://h.example/sync/pkg.run" << "pkg.run";
    QTest::newRow("no slash") << "pkg.run" << "pkg.run";
    // An empty name means that the address yields no usable file. The dot rows matter because the
    // name is joined to the updates folder: ".." would point outside it.
    QTest::newRow("ends in slash") << "https://h.example/sync/" << "";
    QTest::newRow("dot dot") << "https://h.example/.." << "";
    QTest::newRow("dot") << "https://h.example/." << "";
    QTest::newRow("empty") << "" << "";
    // After the last slash this leaves "..\..\x", which is one odd name on Unix but a path leading
    // upwards on Windows, so it is refused as well.
    QTest::newRow("backslash") << "https://h.example/..\\..\\x" << "";
}

void TestUpdateDialog::packageFileNames()
{
    QFETCH(QString, url);
    QTEST(Updatedialog::packageFileName(url), "name");
}

void TestUpdateDialog::matchingChecksumRunsPackage()
{
    // The false is the autoUpdate flag, so the download waits for a click; the last argument is
    // the checksum the package must have.
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QStringLiteral("New notes"), client.get(), false, nullptr, sha256(program()));
    dialog.show();
    QCOMPARE(status(&dialog)->text(),
             QStringLiteral("There is a new version of Quorvel Sync available. Please update to the latest version 1.10.0."));
    QSignalSpy started(&dialog, &Updatedialog::installerStarted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    // Needs a wait of its own: the signal tells that the process was started, while the script
    // writes the marker in its own time.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 10000);
    QFile ran(marker());
    QVERIFY(ran.open(QIODevice::ReadOnly));
    // The package gets /S as its sole argument; trimmed() takes off the newline that echo adds.
    QCOMPARE(ran.readAll().trimmed(), QByteArray("/S"));
    const QString package = Updatedialog::updatesFolder() + QStringLiteral("/quorvel-sync-1.10.0.run");
    // The file is named after the last segment of the address and must have been given execute
    // permission, without which the script could not run.
    QVERIFY(QFileInfo(package).isExecutable());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(rejected.count(), 0);
}

void TestUpdateDialog::mismatchRunsNothing()
{
    // The package arrives intact, but the expected checksum belongs to other bytes, so the
    // comparison is what fails.
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QString(), client.get(), false, nullptr, sha256("something else"));
    dialog.show();
    QSignalSpy started(&dialog, &Updatedialog::installerStarted);
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(&dialog)->text(),
                              QStringLiteral("The downloaded update could not be verified and was removed."), 10000);
    // One request proves that the package was really fetched, so the missing file below means
    // removal and not a download that never took place.
    QCOMPARE(session.emu.requestCount(QStringLiteral("updatePackage")), 1);
    QVERIFY(!QFile::exists(Updatedialog::updatesFolder() + QStringLiteral("/quorvel-sync-1.10.0.run")));
    // There is no signal for something that does not happen. The pause gives a wrongly started
    // script time to write its marker before the check.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(marker()));
    QCOMPARE(started.count(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(button(&dialog, "updateButton")->text(), QStringLiteral("Retry"));
}

void TestUpdateDialog::missingChecksumOffersPage()
{
    // Without a checksum neither a click nor automatic mode may fetch anything. The second round
    // would start a download from the constructor if the dialog let it.
    for (bool autoUpdate : {false, true}) {
        Updatedialog dialog(QStringLiteral("sv"), QStringLiteral("1.10.0"), packageUrl.toString(),
                            QString(), client.get(), autoUpdate, nullptr, QString());
        dialog.show();
        QVERIFY(!dialog.canInstall());
        QCOMPARE(status(&dialog)->text(),
                 QStringLiteral("Auto update is currently not available. Please update to the latest version manually."));
        QLabel* link = dialog.findChild<QLabel*>(QStringLiteral("openDownloadLink"));
        QVERIFY(link->isVisible());
        // The language code passed to the constructor, "sv" here, becomes the first part of the
        // page's path.
        QVERIFY(link->text().contains(QStringLiteral("/sv/sync/win")));
        QCOMPARE(button(&dialog, "updateButton")->text(), QStringLiteral("Open download page"));
        QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
        QCOMPARE(pages.opened.size(), 1);
        // takeFirst() also empties the list, so the second round can expect exactly one page
        // again.
        QCOMPARE(pages.opened.takeFirst().path(), QStringLiteral("/sv/sync/win"));
        QTest::qWait(200);
        QCOMPARE(session.emu.requestCount(QStringLiteral("updatePackage")), 0);
        // init() removed the folder. The dialog may create it again, but must leave nothing in it.
        QVERIFY(!QDir(Updatedialog::updatesFolder()).exists()
                || QDir(Updatedialog::updatesFolder()).isEmpty());
    }
    // An address that names no plain file is no package either.
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), QStringLiteral("https://h.example/x/.."),
                        QString(), client.get(), true, nullptr, sha256(program()));
    // packageFileName() gives an empty name for this address, and that alone rules out installing,
    // although a checksum is present. With autoUpdate on, the pause and the count show that no
    // request is sent either.
    QVERIFY(!dialog.canInstall());
    QTest::qWait(200);
    QCOMPARE(session.emu.requestCount(QStringLiteral("updatePackage")), 0);
}

void TestUpdateDialog::autoUpdateWaitsForTheDialog()
{
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QString(), client.get(), true, nullptr, sha256(program()));
    // Can be attached only after the constructor has begun the download. Nothing is missed,
    // because the installer waits for the dialog to be shown.
    QSignalSpy started(&dialog, &Updatedialog::installerStarted);
    // The download starts while the dialog is built ...
    const QString package = Updatedialog::updatesFolder() + QStringLiteral("/quorvel-sync-1.10.0.run");
    // Waits for execute permission and not just for the file, since a file that is still being
    // written exists too.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(package).isExecutable(), 10000);
    QTest::qWait(300);
    // ... but nothing runs until it is shown.
    QVERIFY(!QFile::exists(marker()));
    QCOMPARE(started.count(), 0);
    // The timer makes the dialog appear from within the event loop that the next wait spins. With
    // the dialog as context, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.show(); });
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 10000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestUpdateDialog::progressAndCancel()
{
    // The emulator holds the package back, so the dialog stays in its downloading state while the
    // test feeds it progress figures of its own.
    session.emu.withholdNext(QStringLiteral("updatePackage"), 1);
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QString(), client.get(), false, nullptr, sha256(program()));
    dialog.show();
    QSignalSpy postponed(&dialog, &Updatedialog::continueInitSettings);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QCOMPARE(status(&dialog)->text(), QStringLiteral("Downloading update... 0/100%"));
    QVERIFY(!button(&dialog, "updateButton")->isVisible());
    QCOMPARE(button(&dialog, "remindLaterButton")->text(), QStringLiteral("Cancel"));

    struct Step { qint64 received; qint64 total; const char* shown; };
    // Percentages are cut off, not rounded: 1023 of 1024 is 99.9 and shows as 99, so 100 appears
    // only when everything has arrived. A total of -1 or 0 gives no percentage, and the dialog
    // shows the received size instead.
    const Step steps[] = {
        {512, 1024, "Downloading update... 50/100%"},
        {1023, 1024, "Downloading update... 99/100%"},
        {1024, 1024, "Downloading update... 100/100%"},
        {2048, -1, "Downloading update... 2.00 kB"},
        {0, 0, "Downloading update... 0 B"},
    };
    for (const Step& step : steps) {
        // The client's own signal is emitted directly, and the label is expected to have changed
        // by the time emit returns.
        emit client->downloadUpdateProgress(step.received, step.total);
        QCOMPARE(status(&dialog)->text().left(int(qstrlen("Downloading update... "))),
                 QStringLiteral("Downloading update... "));
        // For rows without a usable total only the prefix is compared, as the wording of sizes
        // belongs to Utility::readableFileSize().
        if (step.total > 0)
            QCOMPARE(status(&dialog)->text(), QString::fromLatin1(step.shown));
    }
    // The label still shows the last step, 0 of 0, which must end in a size and not in a division
    // by zero.
    QCOMPARE(status(&dialog)->text(),
             QStringLiteral("Downloading update... ") + Utility::readableFileSize(0));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("Updating Quorvel Sync!"));

    // Cancel aborts and removes the partial file; hiding is no rejection.
    QTest::mouseClick(button(&dialog, "remindLaterButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // Cancelling hides the dialog and emits continueInitSettings once; rejected() stays silent, so
    // listeners can tell this from closing the dialog.
    QCOMPARE(postponed.count(), 1);
    QCOMPARE(rejected.count(), 0);
    QTest::qWait(300);
    QVERIFY(!QFile::exists(Updatedialog::updatesFolder() + QStringLiteral("/quorvel-sync-1.10.0.run")));
    QVERIFY(!QFile::exists(marker()));
}

void TestUpdateDialog::failedDownloadRetried()
{
    // Only the first request fails, with status 500; the retry further down reaches the real
    // package.
    session.emu.failNext(QStringLiteral("updatePackage"), 1, 500);
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QString(), client.get(), false, nullptr, sha256(program()));
    dialog.show();
    QSignalSpy started(&dialog, &Updatedialog::installerStarted);
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(&dialog)->text(), QStringLiteral("Error while downloading update."), 10000);
    QCOMPARE(button(&dialog, "updateButton")->text(), QStringLiteral("Retry"));
    // Retry merely returns to the question. It takes a further click on Update to download, hence
    // three clicks but two requests in all.
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QCOMPARE(status(&dialog)->text(),
             QStringLiteral("Update Quorvel Sync to version 1.10.0 now? This will take a few seconds"));
    QCOMPARE(button(&dialog, "updateButton")->text(), QStringLiteral("Update"));
    QTest::mouseClick(button(&dialog, "updateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 10000);
    QCOMPARE(session.emu.requestCount(QStringLiteral("updatePackage")), 2);
}

void TestUpdateDialog::closingIsNoUpdate()
{
    Updatedialog dialog(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QString(), client.get(), false, nullptr, sha256(program()));
    QSignalSpy started(&dialog, &Updatedialog::installerStarted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    // QDialog turns Escape into reject(), so unlike Cancel during a download this does emit
    // rejected().
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(!QFile::exists(marker()));

    // A package that cannot be started is reported and counts for nothing.
    QVERIFY(QDir().mkpath(Updatedialog::updatesFolder()));
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF would become part of the number. The bytes begin like an ELF program but have no
    // valid header, so the system cannot start them.
    const QByteArray broken = "\x7f" "ELF not really a program";
    const QUrl brokenUrl = session.emu.setUpdatePackage(QStringLiteral("broken.bin"), broken);
    // The checksum is taken from the broken bytes themselves, so verification passes and the
    // failure comes from starting the file.
    Updatedialog second(QStringLiteral("en"), QStringLiteral("1.10.0"), brokenUrl.toString(), QString(),
                        client.get(), false, nullptr, sha256(broken));
    QSignalSpy secondStarted(&second, &Updatedialog::installerStarted);
    second.show();
    QTest::mouseClick(button(&second, "updateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(&second)->text(),
                              QStringLiteral("The update could not be started. Please update to the latest version manually."),
                              10000);
    QCOMPARE(secondStarted.count(), 0);
    QVERIFY(second.isVisible());
}

void TestUpdateDialog::screenshots()
{
    Updatedialog offer(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                       QStringLiteral("What is new:\n- Faster uploads\n- Fewer surprises"), client.get(), false,
                       nullptr, sha256(program()));
    QVERIFY(saveScreenshot(&offer, QStringLiteral("updatedialog")));
    // An empty checksum puts the dialog in its manual state, giving a picture of the download-page
    // variant.
    Updatedialog manual(QStringLiteral("en"), QStringLiteral("1.10.0"), packageUrl.toString(),
                        QStringLiteral("What is new"), client.get(), false, nullptr, QString());
    QVERIFY(saveScreenshot(&manual, QStringLiteral("updatedialog_manual")));
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
