// The options dialog driven through its widgets; the device count against
// the emulator.

#include "../dialogs/dialogtesting.h"
#include "../../support/sampleoptions.h"
#include "../../api/apioperations/emulatorsession.h"
#include "../../support/urlcatcher.h"

#include "gui/dialogs/options.h"
#include "records/syncfolder/snapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace DialogTesting;

namespace {

// T appears in the return type alone and can't be deduced, so callers must name the widget class,
// as in w<QLabel>(&dialog, "driveSpaceLabel").
template<typename T>
T* w(QWidget* dialog, const char* name)
{
    return widget<T>(dialog, name);
}

// Clears the field first so the keys replace its content instead of adding to it, then sends real
// key events. An empty text sends none and leaves the field empty. No Enter is sent, so the
// editing is still open afterwards; leaveEdit() ends it.
void typeSpeed(Options* dialog, const QString& text)
{
    QLineEdit* edit = w<QLineEdit>(dialog, "customSpeedEdit");
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Works for radio buttons and check boxes alike. On a check box a second call unticks it again,
// which schedulerAndAutostart() relies on.
void tick(QAbstractButton* box)
{
    press(box);
}

// Moves the focus out of the speed field, which ends its editing.
void leaveEdit(Options* dialog)
{
    QLineEdit* edit = w<QLineEdit>(dialog, "customSpeedEdit");
    // The field must hold the focus before it can lose it, so the focus is put there first. Both
    // steps wait, as focus changes may arrive late, and they need an active window. A failed wait
    // returns from this helper alone, not from the calling test.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    w<QComboBox>(dialog, "localeCombo")->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
}

} // namespace

// Tests build their own Options on the stack, so widget state doesn't carry over from one to the
// next. What they do share is the static Options::localeFolder, the URL catcher and the emulator
// session. Apart from deviceCountFromEmulator() they pass a null client, so those dialogs work on
// what the setters and the simulated input give them. A recurring question is which changes are
// reported by signal: for speed, autostart, balloon and icon, setters stay silent and clicks
// report, while the schedule and locale setters report as well.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speedSetters_data();
    void speedSetters();
    void closeCheck_data();
    void closeCheck();
    void invalidCustomSpeedNotReported();
    void schedulerFilling();
    void schedulerAndAutostart();
    void languages();
    void languageChangeKeepsWeekday();
    void usageAndDevices();
    void deviceCountFromEmulator();
    void storagePage();
    void screenshot();

private:
    // Options::localeFolder points into this directory, which is deleted with the test object, so
    // it has to be a member and not a local of initTestCase().
    QTemporaryDir locales;
    // Started by deviceCountFromEmulator() and not before, so the other tests don't depend on the
    // emulator.
    EmulatorSession session;
    // Keeps what it catches for the whole run, so counts on it include earlier tests.
    UrlCatcher catcher;
};

void TestOptions::initTestCase()
{
    Utility::initLanguages();
    // The files are created empty, so the language list can depend on nothing but their names. One
    // has a known language code, one an unknown code and one the wrong ending; languages() expects
    // just the first to be offered.
    for (const char* file : {"sv.qm", "xx.qm", "readme.txt"}) {
        QFile f(locales.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Set before a dialog is built, because the languages() test shows that a dialog lists the
    // folder that is current at its construction.
    Options::localeFolder = locales.path();
    // Hands https addresses to the catcher's open slot instead of a browser, so storagePage() can
    // read what would have been opened.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
}

// The speed types are 0 for min, 1 for max and 2 for custom. A custom speed of -1 means there is
// no usable number, either because the type isn't custom or because the field doesn't hold one.
void TestOptions::speedSetters_data()
{
    QTest::addColumn<int>("type");      // -1: no setter called
    QTest::addColumn<QString>("typed");  // typed after the setter, when not null
    QTest::addColumn<int>("speedType");
    QTest::addColumn<int>("customSpeed");
    QTest::addColumn<bool>("editEnabled");

    QTest::newRow("no radio ticked") << -1 << QString() << 1 << -1 << true;
    QTest::newRow("custom 300") << 2 << QString() << 2 << 300 << true;
    QTest::newRow("custom, letters") << 2 << "abc" << 2 << -1 << true;
    // Zero parses as a number and is returned as it is; that it isn't an allowed limit is decided
    // on closing, see closeCheck().
    QTest::newRow("custom, 0") << 2 << "0" << 2 << 0 << true;
    // The setter is handed 300 here too, yet the result is -1, as the number counts for the custom
    // type alone.
    QTest::newRow("max") << 1 << QString() << 1 << -1 << false;
    QTest::newRow("unknown type is min") << 5 << QString() << 0 << -1 << false;
}

void TestOptions::speedSetters()
{
    QFETCH(int, type);
    QFETCH(QString, typed);

    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    QSignalSpy reported(&dialog, &Options::updateSpeedLimit);
    if (type >= 0)
        dialog.setSpeedLimit(type, 300);
    if (!typed.isNull())
        typeSpeed(&dialog, typed);
    // This also covers the typed rows: keys alone report nothing as long as the field is still
    // being edited.
    QCOMPARE(reported.count(), 0);  // setting is no click
    QTEST(dialog.speedLimitType(), "speedType");
    QTEST(dialog.customSpeedLimit(), "customSpeed");
    QTEST(w<QLineEdit>(&dialog, "customSpeedEdit")->isEnabled(), "editEnabled");
}

// The allowed range is 1 to 100000 with both ends included. Above it the message names the
// maximum; zero, negative numbers, letters and an empty field share the other message.
void TestOptions::closeCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");  // empty: closes

    QTest::newRow("100000") << "100000" << "";
    QTest::newRow("1") << "1" << "";
    QTest::newRow("100001") << "100001" << "The maximum allowed speed limit is 100000.";
    QTest::newRow("0") << "0" << "Please enter a valid custom speed limit (positive integer value).";
    QTest::newRow("-5") << "-5" << "Please enter a valid custom speed limit (positive integer value).";
    QTest::newRow("letters") << "abc" << "Please enter a valid custom speed limit (positive integer value).";
    QTest::newRow("empty") << "" << "Please enter a valid custom speed limit (positive integer value).";
}

void TestOptions::closeCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);

    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    tick(w<QRadioButton>(&dialog, "customSpeedRadio"));
    typeSpeed(&dialog, typed);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    SeenBox seen;
    // The answer is arranged before the click, because a modal box would hold up the click until
    // someone closes it. Rows that should close the dialog arrange none.
    if (!message.isEmpty())
        answerBox(&seen, QMessageBox::Ok);
    QTest::mouseClick(w<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(accepted.count(), 1);
        return;
    }
    QCOMPARE(seen.title, QStringLiteral("Invalid custom speed limit"));
    QCOMPARE(seen.text, message);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());
    // The refused text is left in the field and selected, so the next key typed replaces it. For
    // the empty row both sides are empty.
    QCOMPARE(w<QLineEdit>(&dialog, "customSpeedEdit")->selectedText(), typed);
}

void TestOptions::invalidCustomSpeedNotReported()
{
    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    // leaveEdit() waits for focus changes, and a widget gets the focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 5000));
    QSignalSpy reported(&dialog, &Options::updateSpeedLimit);
    QLineEdit* edit = w<QLineEdit>(&dialog, "customSpeedEdit");
    // The bad text is in place before the custom radio is ticked, to show that choosing custom
    // doesn't report a number that can't be used.
    edit->setText(QStringLiteral("abc"));
    tick(w<QRadioButton>(&dialog, "customSpeedRadio"));
    QCOMPARE(reported.count(), 0);
    // The values lie on both sides of the range 1 to 100000, plus one that is no number. The spy
    // is never cleared, so its count has to stay 0 through the whole loop.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("zz"),
                               QStringLiteral("100001")}) {
        typeSpeed(&dialog, bad);
        leaveEdit(&dialog);
        QCOMPARE(reported.count(), 0);
    }
    typeSpeed(&dialog, QStringLiteral("300"));
    leaveEdit(&dialog);
    // Leaving the field with a valid number reports exactly once, and this is the first report
    // since the dialog was opened.
    QCOMPARE(reported.count(), 1);
    QCOMPARE(dialog.speedLimitType(), 2);
    QCOMPARE(dialog.customSpeedLimit(), 300);
    // The other radios report at once.
    tick(w<QRadioButton>(&dialog, "maxSpeedRadio"));
    QCOMPARE(reported.count(), 2);
    QCOMPARE(dialog.speedLimitType(), 1);
    QVERIFY(!edit->isEnabled());
}

void TestOptions::schedulerFilling()
{
    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    QSignalSpy reported(&dialog, &Options::updateScheduleSettings);
    // The arguments are scheduler on, daily, time index and day index. With the scheduler off, the
    // weekly time 5 and day 2 still land in their boxes, but all boxes are disabled and the mode
    // radios are left alone.
    dialog.setScheduleSettings(false, false, 5, 2);
    QVERIFY(!w<QRadioButton>(&dialog, "dailyRadio")->isEnabled());
    QVERIFY(!w<QRadioButton>(&dialog, "weeklyRadio")->isEnabled());
    QVERIFY(w<QRadioButton>(&dialog, "dailyRadio")->isChecked());  // unchanged
    QCOMPARE(w<QComboBox>(&dialog, "weeklyTimeCombo")->currentIndex(), 5);
    QCOMPARE(w<QComboBox>(&dialog, "weeklyDayCombo")->currentIndex(), 2);
    for (const char* combo : {"dailyTimeCombo", "weeklyTimeCombo", "weeklyDayCombo"})
        QVERIFY(!w<QComboBox>(&dialog, combo)->isEnabled());
    QVERIFY(!dialog.useScheduler());

    dialog.setScheduleSettings(true, false, 7, 4);
    // This setter does report, unlike setSpeedLimit(). How often is left open, so the check asks
    // for more than 0.
    QVERIFY(reported.count() > 0);
    QVERIFY(dialog.useScheduler());
    QVERIFY(!dialog.isDaily());
    QCOMPARE(dialog.scheduleTimeIndex(), 7);
    QCOMPARE(dialog.scheduleDayIndex(), 4);
    QVERIFY(w<QComboBox>(&dialog, "weeklyDayCombo")->isEnabled());
    QVERIFY(!w<QComboBox>(&dialog, "dailyTimeCombo")->isEnabled());

    // In daily mode the time goes to the daily box and the day argument is ignored: 0 is passed,
    // yet the day stays at the 4 set before.
    dialog.setScheduleSettings(true, true, 9, 0);
    QVERIFY(dialog.isDaily());
    QCOMPARE(dialog.scheduleTimeIndex(), 9);
    QCOMPARE(dialog.scheduleDayIndex(), 4);  // whatever the mode
}

void TestOptions::schedulerAndAutostart()
{
    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    QSignalSpy settings(&dialog, &Options::updateSettings);
    QSignalSpy schedule(&dialog, &Options::updateScheduleSettings);
    QCheckBox* autostart = w<QCheckBox>(&dialog, "autostartCheck");
    QVERIFY(!autostart->isChecked());
    tick(w<QCheckBox>(&dialog, "useSchedulerCheckbox"));
    QVERIFY(autostart->isChecked());
    // Autostart was ticked by the scheduler box and not by the user, so updateSettings stays
    // silent; the change shows up through the schedule signal instead.
    QCOMPARE(settings.count(), 0);
    QVERIFY(schedule.count() > 0);
    tick(w<QCheckBox>(&dialog, "useSchedulerCheckbox"));
    // The coupling works one way: switching the scheduler off neither unticks nor locks autostart.
    QVERIFY(autostart->isChecked());
    QVERIFY(autostart->isEnabled());
    tick(autostart);
    QCOMPARE(settings.count(), 1);
    QVERIFY(!dialog.autostart());

    // The main window's answer to whether the entry exists shows in the box.
    dialog.setAutostart(true);
    QVERIFY(dialog.autostart());
    QCOMPARE(settings.count(), 1);

    QSignalSpy balloons(&dialog, &Options::updateBalloonSettings);
    dialog.setBalloonHidden(true);
    QVERIFY(dialog.balloonHidden());
    tick(w<QCheckBox>(&dialog, "balloonHiddenCheckbox"));
    // A count of 1 covers both steps, so the setter above reported nothing and the click did.
    QCOMPARE(balloons.count(), 1);
    QVERIFY(!dialog.balloonHidden());

    QSignalSpy icon(&dialog, &Options::updateAutoUpdateSetting);
    // The two radios choose the menu icon, 0 for black and white and 1 for blue and white,
    // whatever their object names say. The value 2 matches neither and leaves both unticked;
    // updateSetting() then answers 1, since it gives 0 for a ticked automaticRadio.
    dialog.setUpdateSetting(2);
    QVERIFY(!w<QRadioButton>(&dialog, "automaticRadio")->isChecked());
    QVERIFY(!w<QRadioButton>(&dialog, "notifyRadio")->isChecked());
    QCOMPARE(w<QLabel>(&dialog, "lblAutomaticUpdates")->text(), QStringLiteral("Choose menu icon"));
    QCOMPARE(w<QRadioButton>(&dialog, "automaticRadio")->text(), QStringLiteral("Black and white"));
    QCOMPARE(w<QRadioButton>(&dialog, "notifyRadio")->text(), QStringLiteral("Blue and white"));
    QCOMPARE(dialog.updateSetting(), 1);
    tick(w<QRadioButton>(&dialog, "automaticRadio"));
    QCOMPARE(icon.count(), 1);
    QCOMPARE(dialog.updateSetting(), 0);
}

void TestOptions::languages()
{
    Options dialog(nullptr, nullptr, QString());
    QComboBox* combo = w<QComboBox>(&dialog, "localeCombo");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // A code without a display name and a file that is no translation add nothing.
    QCOMPARE(items, QStringList({"English", "Svenska"}));

    QSignalSpy reported(&dialog, &Options::updateLocaleSettings);
    dialog.setLocale(QStringLiteral("sv"));
    QCOMPARE(combo->currentText(), QStringLiteral("Svenska"));
    QCOMPARE(dialog.selectedLocale(), QStringLiteral("sv"));
    // An unknown code falls back to English, and the getter then returns "en", not the code passed
    // in. Both setLocale() calls report, hence the count of 2 below.
    dialog.setLocale(QStringLiteral("zz"));
    QCOMPARE(combo->currentText(), QStringLiteral("English"));
    QCOMPARE(dialog.selectedLocale(), QStringLiteral("en"));
    QCOMPARE(reported.count(), 2);

    // The user's choice reports once and keeps the menu-icon texts.
    combo->setCurrentIndex(1);
    QCOMPARE(reported.count(), 3);
    QCOMPARE(dialog.selectedLocale(), QStringLiteral("sv"));
    QCOMPARE(w<QLabel>(&dialog, "lblAutomaticUpdates")->text(), QStringLiteral("Choose menu icon"));

    // The folder is static and shared by all dialogs, so it is put back at the end: storagePage()
    // runs later and needs Swedish in the list. With a missing folder English alone remains, as it
    // needs no file.
    const QString kept = Options::localeFolder;
    Options::localeFolder = locales.filePath(QStringLiteral("missing"));
    Options alone(nullptr, nullptr, QString());
    QCOMPARE(w<QComboBox>(&alone, "localeCombo")->count(), 1);
    Options::localeFolder = kept;
}

void TestOptions::languageChangeKeepsWeekday()
{
    Options dialog(nullptr, nullptr, QString());
    dialog.setScheduleSettings(true, false, 3, 4);
    dialog.setUpdateSetting(1);
    dialog.setDeviceCount(3);
    // The spy is created after the setters, because setScheduleSettings() reports by itself and
    // would spoil the count of 0 expected below.
    QSignalSpy schedule(&dialog, &Options::updateScheduleSettings);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the checks can follow at once. No
    // translator is installed, so the texts are set anew but stay English.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.scheduleDayIndex(), 4);
    // Seven entries show that the weekday list was refilled and not added to; the chosen day 4 has
    // to survive that refill without a report.
    QCOMPARE(w<QComboBox>(&dialog, "weeklyDayCombo")->count(), 7);
    QCOMPARE(schedule.count(), 0);
    QCOMPARE(w<QLabel>(&dialog, "lblAutomaticUpdates")->text(), QStringLiteral("Choose menu icon"));
    QCOMPARE(w<QRadioButton>(&dialog, "notifyRadio")->text(), QStringLiteral("Blue and white"));
    QVERIFY(w<QRadioButton>(&dialog, "notifyRadio")->isChecked());
    QCOMPARE(w<QLabel>(&dialog, "computernumberLabel")->text(),
             QStringLiteral("You have 3 devices connected to Quorvel"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Application Settings"));
}

void TestOptions::usageAndDevices()
{
    Options dialog(nullptr, nullptr, QString());
    QCOMPARE(w<QLabel>(&dialog, "driveSpaceLabel")->text(), QStringLiteral("Space left label"));
    // The first argument is the total and the third the used amount, so this reads 512 MB of 10
    // GB; the last is the device count.
    dialog.setUsage(qint64(10) * 1024 * 1024 * 1024, 0, qint64(512) * 1024 * 1024, 2);
    QCOMPARE(w<QLabel>(&dialog, "driveSpaceLabel")->text(),
             QStringLiteral("You are using %1 of %2")
                 .arg(Utility::readableFileSize(512.0 * 1024 * 1024), Utility::readableFileSize(10.0 * 1024 * 1024 * 1024)));
    QLabel* devices = w<QLabel>(&dialog, "computernumberLabel");
    QCOMPARE(devices->text(), QStringLiteral("You have 2 devices connected to Quorvel"));
    // A device count of -1 means not known and keeps the 2 from before.
    dialog.setUsage(100, 0, 50, -1);
    QCOMPARE(devices->text(), QStringLiteral("You have 2 devices connected to Quorvel"));
    // Zero devices can't be right while this one is in use, so the text shows "(...)" in place of
    // a number.
    dialog.setDeviceCount(0);
    QCOMPARE(devices->text(), QStringLiteral("You have (...) devices connected to Quorvel"));
}

void TestOptions::deviceCountFromEmulator()
{
    QVERIFY(session.start());
    for (const char* device : {"Anna laptop.xml", "Anna phone.xml", "Office.xml"})
        QVERIFY(!session.emu.putFile(session.user, QStringLiteral("lib://Devices/") + QString::fromLatin1(device),
                                     "<device/>").isEmpty());
    auto client = session.newClient();
    QVERIFY(session.signIn(*client));

    // The dialog gets a bare pointer to the client. The client is declared earlier and is
    // therefore destroyed after the dialog.
    Options dialog(client.get(), nullptr, QString());
    QLabel* devices = w<QLabel>(&dialog, "computernumberLabel");
    dialog.requestDeviceCount();
    QTRY_COMPARE_WITH_TIMEOUT(devices->text(), QStringLiteral("You have 3 devices connected to Quorvel"), 10000);

    // Another caller's listing answer is not the dialog's.
    SnapshotEntry other(nullptr, QStringLiteral("x"), QStringLiteral("x"));
    // The label already reads 3, so it is set to 7 first; otherwise the wait below would succeed
    // before an answer came in.
    dialog.setDeviceCount(7);
    dialog.requestDeviceCount();
    // Fires the client's signal by hand with a foreign entry while the dialog's own request is
    // under way. The dialog has to skip it by that entry and still reach 3 from its own listing.
    emit client->folderList(QDomElement(), &other, 42, 0, 1000, QString());
    QTRY_COMPARE_WITH_TIMEOUT(devices->text(), QStringLiteral("You have 3 devices connected to Quorvel"), 10000);

    // A failed listing counts this device alone.
    session.emu.failNext(QStringLiteral("folderpath"), 1, 500);
    dialog.setDeviceCount(7);
    dialog.requestDeviceCount();
    // The count of 1 also takes the singular "device".
    QTRY_COMPARE_WITH_TIMEOUT(devices->text(), QStringLiteral("You have 1 device connected to Quorvel"), 10000);
}

void TestOptions::storagePage()
{
    Options dialog(nullptr, nullptr, QString());
    dialog.show();
    dialog.setLocale(QStringLiteral("sv"));
    QTest::mouseClick(w<QToolButton>(&dialog, "btnAddStorage"), Qt::LeftButton);
    // The catcher's list is never cleared, so this also says that no earlier test opened an https
    // address.
    QCOMPARE(catcher.opened.size(), 1);
    // The chosen language becomes the first part of the path, so "sv" gives /sv/getmorespace.
    QCOMPARE(catcher.opened.first().path(), QStringLiteral("/sv/getmorespace"));
    QCOMPARE(catcher.opened.first().query(), QStringLiteral("o=cs_s_b"));
}

// Checks that a picture of the filled dialog could be saved; it compares no pixels.
void TestOptions::screenshot()
{
    Options dialog(nullptr, nullptr, QString());
    applySampleSettings(dialog);
    QVERIFY(saveScreenshot(&dialog, QStringLiteral("options")));
}

// Starts a full QApplication, which the widgets need, unlike the guiless main of a test that
// handles texts alone.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
