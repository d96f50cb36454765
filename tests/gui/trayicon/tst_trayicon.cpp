// The tray icon's menu through the run states, the balloon queue with a
// stand-in tray (its display time shortened) and the sliding tour stack.
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/notificationrequest.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/widgets/wizardstackedwidget.h"
#include "gui/widgets/wizardwidget.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The texts of the menu's entries, separators as "-" and the submenu by
// its title.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Matches the text exactly and gives the first hit, or null when nothing has it. The callers use
// the result without a check, so the text they pass must stand in the menu at that moment.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A tray that only records what it would show.
class RecordingManager : public NotificationManager
{
public:
    // The short display time lets queued balloons follow one another within the waits of the tests
    // below.
    explicit RecordingManager(QSystemTrayIcon* tray) : NotificationManager(tray, nullptr) { setDisplayTime(60); }
    // Title and message of each balloon, in the order shown; entries are only appended, so an
    // index is a place in that order.
    QList<QPair<QString, QString>> shown;

protected:
    // Takes the place of the real display, so a test can read the finished texts without a desktop
    // tray.
    void showBalloon(const QString& title, const QString& message) override { shown.append({title, message}); }
};

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first. Each test builds
// its own tray and manager or stack, so what carries over between them is the settings store.
class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuAfterConstruction();
    void stateTable_data();
    void stateTable();
    void entriesEmitTheirSignals();
    void balloonsMergePerFolder();
    void balloonKinds();
    void hiddenBalloonsStillDrain();
    void clickReportsTheFolder();
    void tourSlides();

private:
    // Holds the settings of the whole run, so it has to live as long as the test object; the
    // directory goes away with it.
    QTemporaryDir config;
};

void TestTrayIcon::initTestCase()
{
    QVERIFY(config.isValid());
    // Must come before the first QSettings object, because setPath does not affect objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings().clear();
}

void TestTrayIcon::menuAfterConstruction()
{
    SystemTrayIcon tray;
    QMenu* menu = tray.menu();
    // Twelve places (Sync Now at the fourth) and five separators, texts
    // empty until the first translation.
    QCOMPARE(menu->actions().size(), 17);
    QCOMPARE(menuTexts(menu).count(QStringLiteral("-")), 5);
    tray.retranslateMenu(0, QStringLiteral("sv"));
    // Pins the order as well as the texts. Separators count as actions, so Sync Now, the fourth
    // entry, has index 4.
    QCOMPARE(menuTexts(menu),
             (QStringList{"Open Quorvel Sync", "Open Quorvel Blue Folder", "Open Quorvel Web Access", "-",
                          "Sync Now", "Add Folder", "View Sync Folders", "-", "Share Folder...", "Follow WebShare",
                          "-", "Settings", "Add More Storage", "-", "Help", "-", "Exit"}));
    QVERIFY(!entry(menu, "Sync Now")->isEnabled());
    QVERIFY(!entry(menu, "Settings")->isEnabled());
    QVERIFY(entry(menu, "Exit")->isEnabled());
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvel\n(Not logged in)"));
    // The language code given to retranslateMenu ends up in the path of the help page.
    QVERIFY(tray.helpPageUrl().endsWith(QLatin1String("/sv/sync/help")));
    // Only 0 counts as signed out for the tooltip.
    tray.retranslateMenu(3, QString());
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvel\n(Connected)"));
}

// Each row lists states that stateTable applies in turn to a fresh tray; the other columns
// describe the menu after the last one.
void TestTrayIcon::stateTable_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("syncPlace");
    QTest::addColumn<bool>("placeEnabled");
    QTest::addColumn<bool>("mainEnabled");
    QTest::newRow("signed out") << QList<int>{0} << "Sync Now" << false << false;
    QTest::newRow("syncing") << QList<int>{0, 1} << "Pause" << true << true;
    QTest::newRow("paused") << QList<int>{0, 1, 2} << "Resume" << true << true;
    QTest::newRow("idle again") << QList<int>{0, 1, 2, 4} << "Sync Now" << true << true;
    // Going offline keeps whichever entry stood there and only disables it: after 1 the place
    // holds Pause, and 3 greys it out. The main entries stay enabled.
    QTest::newRow("offline while syncing") << QList<int>{1, 3} << "Pause" << false << true;
    QTest::newRow("back online") << QList<int>{1, 3, 1} << "Pause" << true << true;
    // A state the tray does not know changes nothing, so the menu still looks as 2 left it, with
    // Resume enabled.
    QTest::newRow("unknown state") << QList<int>{2, 7} << "Resume" << true << true;
}

void TestTrayIcon::stateTable()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, syncPlace);
    QFETCH(bool, placeEnabled);
    QFETCH(bool, mainEnabled);
    SystemTrayIcon tray;
    // The entries have no text before this call, and every lookup below goes by text.
    tray.retranslateMenu(0, QString());
    for (int state : states)
        tray.setState(state);
    const QStringList texts = menuTexts(tray.menu());
    // Exactly one of the three stands at the fourth place.
    QCOMPARE(texts.at(4), syncPlace);
    // Counts over the whole menu, so an entry left behind at another place would give 2 and fail.
    int present = 0;
    for (const char* name : {"Sync Now", "Pause", "Resume"})
        present += texts.count(QString::fromLatin1(name));
    QCOMPARE(present, 1);
    // The lookup cannot give null here: QCOMPARE leaves the test on a mismatch, and the text was
    // just found at index 4.
    QCOMPARE(entry(tray.menu(), syncPlace)->isEnabled(), placeEnabled);
    for (const char* name : {"Add Folder", "View Sync Folders", "Share Folder...", "Follow WebShare", "Settings",
                             "Add More Storage"})
        QCOMPARE(entry(tray.menu(), QString::fromLatin1(name))->isEnabled(), mainEnabled);
    // Exit is enabled in every row, signed out included; only setExitEnabled turns it off here.
    QVERIFY(entry(tray.menu(), "Exit")->isEnabled());
    tray.setExitEnabled(false);
    QVERIFY(!entry(tray.menu(), "Exit")->isEnabled());
}

void TestTrayIcon::entriesEmitTheirSignals()
{
    SystemTrayIcon tray;
    tray.retranslateMenu(0, QString());
    // State 4 puts Sync Now in the menu. Pause replaces it only after setState(1), so each lookup
    // has to follow its own state.
    tray.setState(4);
    QSignalSpy syncNow(&tray, &SystemTrayIcon::traySyncNow);
    QSignalSpy exit(&tray, &SystemTrayIcon::trayExit);
    QSignalSpy pause(&tray, &SystemTrayIcon::trayPause);
    entry(tray.menu(), "Sync Now")->trigger();
    entry(tray.menu(), "Exit")->trigger();
    tray.setState(1);
    entry(tray.menu(), "Pause")->trigger();
    QCOMPARE(syncNow.count(), 1);
    QCOMPARE(exit.count(), 1);
    QCOMPARE(pause.count(), 1);
}

void TestTrayIcon::balloonsMergePerFolder()
{
    SystemTrayIcon tray;
    RecordingManager manager(&tray);
    // During a run: two downloads into one folder, one into another.
    manager.sendNewContentInSf("root-a", "/home/u/Quorvel", "/home/u/Quorvel/a.txt", "Added");
    manager.sendNewContentInSf("root-b", "/home/u/Photos", "/home/u/Photos/p.jpg", "Added");
    // The first argument is the key for merging. This file lies in a subfolder but shares root-a,
    // so it raises that balloon's count to 2 and the queue stays at two.
    manager.sendNewContentInSf("root-a", "/home/u/Quorvel", "/home/u/Quorvel/sub/b.txt", "Added");
    QCOMPARE(manager.queuedCount(), 2);
    // Without the activate flag a send only queues.
    QVERIFY(manager.shown.isEmpty());
    // The end of the run starts the display: one balloon per folder, in
    // the order of the first download, one display time apart.
    manager.sendNextNotification();
    QCOMPARE(manager.shown.size(), 1);
    // Several files give a count in the title, while a single one is named, as with p.jpg below.
    QCOMPARE(manager.shown.at(0).first, QStringLiteral("2 files added/changed.\n"));
    QCOMPARE(manager.shown.at(0).second, QStringLiteral("Folder 'Quorvel' has been updated\n"));
    QTRY_COMPARE(manager.shown.size(), 2);
    QCOMPARE(manager.shown.at(1).first, QStringLiteral("'p.jpg' was added.\n"));
    QCOMPARE(manager.shown.at(1).second, QStringLiteral("Folder 'Photos' has been updated\n"));
    // Waits for several more display times, to show that no balloon repeats once the queue has run
    // dry.
    QTest::qWait(200);
    QCOMPARE(manager.shown.size(), 2);
    // An empty queue leaves the current balloon alone.
    NotificationRequest* current = manager.currentRequest();
    manager.sendNextNotification();
    QCOMPARE(manager.currentRequest(), current);
}

void TestTrayIcon::balloonKinds()
{
    SystemTrayIcon tray;
    RecordingManager manager(&tray);
    for (int i = 0; i < 3; ++i)
        manager.sendNewContentInFav("fav", "Shared", "ann", QStringLiteral("/f/x%1.txt").arg(i), "Added");
    // Equal keys of different kinds do not merge; invitations never do.
    manager.sendNewContentInSf("fav", "/f", "/f/y.txt", "Added");
    manager.sendWebshareInvite(1, "ws", "Holiday", "ann", "Ann", "Berg");
    manager.sendWebshareInvite(1, "ws", "Holiday", "ann", "Ann", "Berg");
    // Three merged share updates make one, the folder update with the same key another, and the
    // two identical invitations count separately: 1 + 1 + 2 = 4.
    QCOMPARE(manager.queuedCount(), 4);
    manager.sendNextNotification();
    // A followed share's count of files has no full stop.
    QCOMPARE(manager.shown.at(0).first, QStringLiteral("3 files added/changed\n"));
    QCOMPARE(manager.shown.at(0).second, QStringLiteral("The WebShare 'Shared' has been updated\n"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 4, 5000);
    QCOMPARE(manager.shown.at(2).first, QStringLiteral("New WebShare Invite"));
    QCOMPARE(manager.shown.at(2).second,
             QStringLiteral("'Ann Berg' Invites you to follow a WebShare.\nWebShare name: 'Holiday'\n"
                            "WebShare type: 'WebShare+ (Upload possible)'"));
    // Sent with activate: shown at once, replacing the one on screen.
    manager.sendNewContentInSf("now", "C:\\data", "C:\\data\\z.txt", "Updated", false, true);
    // Checked without waiting, so the balloon must appear within the call itself. The file name is
    // cut at the backslash, whatever the platform.
    QCOMPARE(manager.shown.last().first, QStringLiteral("'z.txt' was updated.\n"));
    QCOMPARE(manager.currentRequest()->target(), QStringLiteral("C:\\data\\z.txt"));
}

void TestTrayIcon::hiddenBalloonsStillDrain()
{
    // Set before the manager exists, and removed at the end because later tests use the same
    // store.
    QSettings().setValue(QStringLiteral("balloonHidden"), true);
    SystemTrayIcon tray;
    RecordingManager manager(&tray);
    manager.sendNewContentInSf("a", "/a", "/a/1", "Added");
    manager.sendNewContentInSf("b", "/b", "/b/1", "Added");
    manager.sendNextNotification();
    // The queue has to empty although nothing is displayed; otherwise balloons would pile up while
    // hidden.
    QTRY_COMPARE(manager.queuedCount(), 0);
    QVERIFY(manager.shown.isEmpty());
    QSettings().remove(QStringLiteral("balloonHidden"));
}

void TestTrayIcon::clickReportsTheFolder()
{
    SystemTrayIcon tray;
    RecordingManager manager(&tray);
    QSignalSpy clicked(&manager, &NotificationManager::notificationClicked);
    manager.sendNewContentInSf("a", "/home/u/Quorvel", "/home/u/Quorvel/sub/c.txt", "Added", false, true);
    // Stands in for the user's click on the balloon.
    emit tray.messageClicked();
    QCOMPARE(clicked.count(), 1);
    // The folder reported is the one holding the file, sub, and not the root passed as second
    // argument.
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("/home/u/Quorvel/sub"));
    QVERIFY(manager.currentRequest()->isClicked());
    manager.sendWebshareInvite(0, "ws", "n", "u", "f", "l", true);
    emit tray.messageClicked();
    // An invitation has no folder, so the signal still comes but carries an empty string.
    QCOMPARE(clicked.at(1).at(0).toString(), QString());
}

void TestTrayIcon::tourSlides()
{
    QWidget frame;
    frame.resize(560, 320);
    WizardStackedWidget stack(WizardStackedWidget::WelcomeTour, nullptr, QString(), &frame);
    stack.resize(550, 310);
    QCOMPARE(stack.lastPageIndex(), -1);
    // Without pages nothing slides.
    stack.slideInNext();
    QCOMPARE(stack.currentPageIndex(), -1);
    stack.ensurePages();
    // Five pages, numbered 0 to 4.
    QCOMPARE(stack.lastPageIndex(), 4);
    frame.show();
    // Keeps a slide shorter than the 150 ms waits below.
    stack.setSpeed(60);
    QSignalSpy finished(&stack, &WizardStackedWidget::animationFinished);
    // A second request during a slide is dropped.
    stack.slideInNext();
    stack.slideInNext();
    // The index still names the old page while the slide runs and changes by the time
    // animationFinished has come.
    QCOMPARE(stack.currentPageIndex(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(stack.currentPageIndex(), 1);
    // Had the second request been queued instead of dropped, the index would reach 2 in this time.
    QTest::qWait(150);
    QCOMPARE(stack.currentPageIndex(), 1);
    // The outgoing page is hidden and back in place.
    QVERIFY(stack.widget(0)->isHidden());
    QCOMPARE(stack.widget(0)->pos(), QPoint(0, 0));
    // Without wrap the ends stay; with it, next on the last page gives page 0.
    stack.slideInIdx(4);
    QTRY_COMPARE(stack.currentPageIndex(), 4);
    stack.slideInNext();
    QTest::qWait(150);
    QCOMPARE(stack.currentPageIndex(), 4);
    stack.setWrap(true);
    stack.slideInNext();
    QTRY_COMPARE(stack.currentPageIndex(), 0);
    // The device page proposes the login name with the suffix.
    WizardWidgetHelper* helper = stack.helper();
    QVERIFY(helper->txtDeviceName->text().endsWith(QLatin1String("-QVSYNC")));
    QSignalSpy photos(&stack, &WizardStackedWidget::createPhotosFolder);
    helper->btnPhotos->click();
    QCOMPARE(photos.count(), 1);
    QCOMPARE(photos.at(0).at(0).toString(), helper->btnPhotosPath->text());
    // Plays the application's answer to createPhotosFolder, on which the page disables the button
    // and changes its label.
    emit stack.createdPhotosFolder();
    QVERIFY(!helper->btnPhotos->isEnabled());
    QVERIFY(helper->lblPhotos->text().startsWith(QLatin1String("Successfully started uploading your photos")));
    // The picture is a by-product; its result is not checked, so a failed save does not fail the
    // test.
    frame.grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/tour_stack.png"));
}

// Creates the application object the widgets need. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
