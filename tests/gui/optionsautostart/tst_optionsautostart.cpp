// The window's side of the options dialog (what each choice stores and
// applies) and the start-at-login entry it switches, under a configuration
// folder of the test's own.
#include "../dialogs/dialogtesting.h"

#include "foundation/autostart.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/optionsglue.h"
#include "records/syncfolder/scheduler.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace DialogTesting;

namespace {

// Follows each choice in the options dialog through OptionsGlue to what it changes: the User, the
// settings file, the Scheduler and the start-at-login entry. Before each test init() builds new
// objects around one shared settings file and gives the glue callbacks that only record, in
// applied, languageSwitches and userWrites. Tests that need the window call makeDialog(), which
// attaches and fills it before showing it. The table tests skip the window and call static
// functions of the glue. XDG_CONFIG_HOME has to point at the temporary folder before the first
// entry is written.
struct AppliedLimit
{
    // No test expects this rate, so a comparison fails if the callback never ran.
    qint64 rate = -2;
    bool unlimited = false;
    bool useDefault = false;
    // Counted so that a test can prove that nothing was applied, which the values alone can't
    // show.
    int calls = 0;
};

// Runs desktop-file-validate on the file; empty output and exit 0 pass.
QString validate(const QString& path)
{
    QProcess tool;
    // Merging the channels lets the one readAll() below catch messages from both standard output
    // and standard error.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("desktop-file-validate"), {path});
    // waitForFinished() also returns false when the program can't be started, so a machine without
    // the tool gets this same message.
    if (!tool.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString out = QString::fromUtf8(tool.readAll()).trimmed();
    // Output fails the check even with exit code 0, so a mere warning counts. The exit code is
    // reported only when the tool said nothing.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0 || !out.isEmpty())
        return out.isEmpty() ? QStringLiteral("exit code %1").arg(tool.exitCode()) : out;
    // Callers compare the result with QString(), so a failed check prints the tool's own words as
    // the actual value.
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each test and each
// data row, and initTestCase() once before them all.
class TestOptionsAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryWrittenUnderXdgConfig();
    void entryQuotesOddProgramPaths_data();
    void entryQuotesOddProgramPaths();
    void entryRemovedAndNotRecreated();
    void staleEntryOfOursRewritten();
    void unusableProgramPathRefused();

    void speedTable_data();
    void speedTable();
    void speedChoicesStoredAndApplied();
    void invalidCustomSpeedNeverApplied();
    void reopeningKeepsFullLocale();
    void languageChoiceSwitches();
    void menuIconStored();
    void homeButtonSizes_data();
    void homeButtonSizes();
    void schedulerOnCreatesEntryOnce();
    void schedulerTimeChangeKeepsUserChoice();

private:
    // Returns the same pointer it stores in dialog; cleanup() deletes it, so callers must not.
    Options* makeDialog();

    // Lives as long as the test object, so entries and settings written by one test are still
    // there for the next unless init() removes them.
    QTemporaryDir config;
    QTemporaryDir locales;
    QSettings* settings = nullptr;
    User* user = nullptr;
    Scheduler* scheduler = nullptr;
    OptionsGlue* glue = nullptr;
    // Stays null in tests that never open the window.
    Options* dialog = nullptr;
    AppliedLimit applied;
    QStringList languageSwitches;
    int userWrites = 0;
};

void TestOptionsAutostart::initTestCase()
{
    QVERIFY(config.isValid());
    // Qt's standard paths read XDG_CONFIG_HOME on each call.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Proves the redirection before any entry is written. A failure in initTestCase() keeps the
    // tests from running, so the login entries of the real user stay untouched.
    QCOMPARE(Autostart::folder(), config.path() + "/autostart");
    // In test mode QStandardPaths answers with locations of its own in place of XDG_CONFIG_HOME,
    // so it has to be off for the redirection to hold.
    QStandardPaths::setTestModeEnabled(false);
    Utility::initLanguages();
    // Opening for writing creates empty files. Their names are enough for the dialog to offer
    // German and Swedish, and the locale tests rely on pt being absent.
    for (const char* file : {"de.qm", "sv.qm"}) {
        QFile f(locales.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Static, so it is set once here, before the first dialog is built.
    Options::localeFolder = locales.path();
}

void TestOptionsAutostart::init()
{
    // The entry lies in the shared folder and would otherwise carry over from the test before.
    QFile::remove(Autostart::entryPath());
    settings = new QSettings(config.filePath("settings.ini"), QSettings::IniFormat);
    // The ini file is reused as well; without this, a language or menu icon stored earlier would
    // change what fill() shows.
    settings->clear();
    user = new User();
    scheduler = new Scheduler();
    glue = new OptionsGlue(settings, user, scheduler);
    applied = AppliedLimit();
    languageSwitches.clear();
    userWrites = 0;
    // Stands in for applying the limit: it keeps the last arguments and counts the calls.
    glue->setApplySpeedLimit([this](qint64 rate, bool unlimited, bool useDefault) {
        applied.rate = rate;
        applied.unlimited = unlimited;
        applied.useDefault = useDefault;
        ++applied.calls;
    });
    // Also stores the code, so that a later fill() reads the language just chosen.
    glue->setSwitchLanguage([this](const QString& code) {
        languageSwitches << code;
        settings->setValue(QStringLiteral("language"), code);
    });
    glue->setSaveUser([this](User*) { ++userWrites; });
    // Lets cleanup() delete the pointer even if the test never calls makeDialog().
    dialog = nullptr;
}

void TestOptionsAutostart::cleanup()
{
    // The dialog goes before the glue attached to it, and the glue before the settings, user and
    // scheduler it was given.
    delete dialog;
    delete glue;
    // Some tests leave the schedule running, so it is stopped before it is deleted.
    scheduler->stop();
    delete scheduler;
    delete user;
    delete settings;
}

// Call it once per test at most: a second call would overwrite dialog, and cleanup() deletes only
// the last one.
Options* TestOptionsAutostart::makeDialog()
{
    dialog = new Options(nullptr, nullptr, QString());
    glue->attach(dialog);
    glue->fill();
    dialog->show();
    return dialog;
}

void TestOptionsAutostart::entryWrittenUnderXdgConfig()
{
    QVERIFY(!Autostart::isEnabled());
    // The folder may be missing or may remain from an earlier test, since init() removes only the
    // entry itself.
    QVERIFY(!QFileInfo::exists(Autostart::folder()) || QDir(Autostart::folder()).isEmpty());
    QVERIFY(Autostart::setEnabled(true));
    QVERIFY(Autostart::isEnabled());
    QCOMPARE(Autostart::entryPath(), config.path() + "/autostart/quorvelsync.desktop");

    QFile file(Autostart::entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith("[Desktop Entry]\n"), qPrintable(text));
    // The line breaks on both sides make this match a whole line, not the start of a longer value.
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nName=Quorvel Sync\n"));
    // The running program by its real path: a login start runs this very
    // program, wherever it was installed.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QVERIFY2(text.contains("\nExec=\"" + program + "\" -m\n"), qPrintable(text));
    QVERIFY(text.contains("\nPath=" + QFileInfo(program).absolutePath() + "\n"));
    QCOMPARE(validate(Autostart::entryPath()), QString());

    // A second switch-on leaves the same entry.
    const QDateTime written = QFileInfo(Autostart::entryPath()).lastModified();
    // An unchanged modification time shows that a correct entry is left alone and not written
    // again with the same text.
    QVERIFY(Autostart::setEnabled(true));
    QCOMPARE(QFileInfo(Autostart::entryPath()).lastModified(), written);
}

void TestOptionsAutostart::entryQuotesOddProgramPaths_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // A blank needs no escape, because the whole program path stands in double quotes.
    QTest::newRow("blank") << "/opt/My Apps/quorvel-sync" << "\"/opt/My Apps/quorvel-sync\" -m";
    // Two layers of escaping add up: quoting puts one backslash before the dollar or quote, and
    // the string rules of desktop files double that backslash. In the file a$b becomes a\\$b; the
    // literal here doubles each backslash once more for C++.
    QTest::newRow("dollar and quote") << "/opt/a$b\"c/quorvel-sync" << "\"/opt/a\\\\$b\\\\\"c/quorvel-sync\" -m";
    // A percent sign starts a field code in Exec, so a literal one is doubled.
    QTest::newRow("percent") << "/opt/100%/quorvel-sync" << "\"/opt/100%%/quorvel-sync\" -m";
    // One backslash becomes two by quoting and four by the string rules, which takes eight in this
    // literal.
    QTest::newRow("backslash") << "/opt/a\\b/quorvel-sync" << "\"/opt/a\\\\\\\\b/quorvel-sync\" -m";
}

void TestOptionsAutostart::entryQuotesOddProgramPaths()
{
    QFETCH(QString, program);
    QVERIFY(Autostart::setEnabled(true, program));
    QFile file(Autostart::entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QFETCH(QString, exec);
    QVERIFY2(text.contains("\nExec=" + exec + "\n"), qPrintable(text));
    // The expected text above could share a mistake with the code, so an independent tool judges
    // the quoting too.
    QCOMPARE(validate(Autostart::entryPath()), QString());
}

void TestOptionsAutostart::entryRemovedAndNotRecreated()
{
    QVERIFY(Autostart::setEnabled(true));
    QVERIFY(Autostart::setEnabled(false));
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(QFileInfo(Autostart::folder()).isDir()); // the folder stays
    QVERIFY(Autostart::setEnabled(false));           // switching off twice is fine

    // The box in the options switches the entry both ways.
    makeDialog();
    // With the entry removed just above, the box must come up unchecked; the two presses then go
    // through the glue to the file.
    QCheckBox* box = widget<QCheckBox>(dialog, "autostartCheck");
    QVERIFY(!box->isChecked());
    press(box);
    QVERIFY(Autostart::isEnabled());
    press(box);
    QVERIFY(!Autostart::isEnabled());
}

void TestOptionsAutostart::staleEntryOfOursRewritten()
{
    // An entry of an installation whose program is gone would start nothing.
    QDir().mkpath(Autostart::folder());
    // The folder is made first because opening a file for writing doesn't create missing folders.
    QFile stale(Autostart::entryPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nVersion=1.0\nType=Application\nName=Quorvel Sync\n"
                "Exec=/usr/share/quorvel-sync/quorvel-sync -m\nPath=/usr/share/quorvel-sync\n");
    // Closing flushes the old text to disk before setEnabled() looks at it.
    stale.close();
    QVERIFY(Autostart::setEnabled(true));
    QFile file(Autostart::entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing the whole text shows that the old Exec and Path lines are gone, not merely joined
    // by new ones.
    QCOMPARE(QString::fromUtf8(file.readAll()), Autostart::entryText(Autostart::runningProgram()));
}

void TestOptionsAutostart::unusableProgramPathRefused()
{
    // The null string is the sign of refusal. A relative path would depend on the folder the login
    // session starts in.
    QVERIFY(Autostart::entryText(QStringLiteral("relative/quorvel-sync")).isNull());
    // A line break would end the Exec line, and the rest of the path would be read as a second
    // Exec key.
    QVERIFY(Autostart::entryText(QStringLiteral("/opt/a\nExec=evil/quorvel-sync")).isNull());
    // The refusal reaches the caller as false, and no entry may be left behind.
    QVERIFY(!Autostart::setEnabled(true, QStringLiteral("/opt/a\nb")));
    QVERIFY(!Autostart::isEnabled());
}

void TestOptionsAutostart::speedTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("custom");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qlonglong>("rate");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<bool>("useDefault");
    // Type 0 is the default speed, 1 the maximum and 2 a custom value. The first two ignore the
    // custom number and give rate 0.
    QTest::newRow("default") << 0 << -1 << true << "DEFAULT" << 0LL << false << true;
    QTest::newRow("max") << 1 << -1 << true << "MAX" << 0LL << true << false;
    QTest::newRow("unknown type is max") << 7 << 3 << true << "MAX" << 0LL << true << false;
    QTest::newRow("custom 500") << 2 << 500 << true << "CUSTOM" << 500LL << false << false;
    // The accepted custom range is 1 to 100000 with both ends included; the last three rows lie
    // just outside it or, with -1, stand for text that is no number.
    QTest::newRow("custom lowest") << 2 << 1 << true << "CUSTOM" << 1LL << false << false;
    QTest::newRow("custom highest") << 2 << 100000 << true << "CUSTOM" << 100000LL << false << false;
    QTest::newRow("custom not a number") << 2 << -1 << false << "" << 0LL << false << false;
    QTest::newRow("custom zero") << 2 << 0 << false << "" << 0LL << false << false;
    QTest::newRow("custom too high") << 2 << 100001 << false << "" << 0LL << false << false;
}

void TestOptionsAutostart::speedTable()
{
    QFETCH(int, type);
    QFETCH(int, custom);
    const OptionsGlue::SpeedLimit limit = OptionsGlue::speedLimitFor(type, custom);
    QTEST(limit.apply, "apply");
    QTEST(limit.type, "stored");
    // QTEST needs the same type as the column, which is qlonglong.
    QTEST(qlonglong(limit.kiloBytesPerSecond), "rate");
    QTEST(limit.unlimited, "unlimited");
    QTEST(limit.useDefault, "useDefault");
    // The stored word must lead back to the same radio button. Type 7 is stored as MAX and so
    // returns as 1.
    if (limit.apply)
        QCOMPARE(OptionsGlue::dialogSpeedType(limit.type), type == 7 ? 1 : type);
}

void TestOptionsAutostart::speedChoicesStoredAndApplied()
{
    user->setSpeedLimitType(QStringLiteral("MAX"));
    makeDialog();
    QVERIFY(widget<QRadioButton>(dialog, "maxSpeedRadio")->isChecked());
    QCOMPARE(applied.calls, 0); // filling is no choice

    press(widget<QRadioButton>(dialog, "defaultSpeedRadio"));
    QCOMPARE(user->speedLimitType(), QStringLiteral("DEFAULT"));
    // One press gives one applied limit and one saved user, so the button being switched off must
    // not report a choice too.
    QCOMPARE(applied.calls, 1);
    QVERIFY(applied.useDefault);
    QCOMPARE(userWrites, 1);

    press(widget<QRadioButton>(dialog, "customSpeedRadio"));
    QLineEdit* edit = widget<QLineEdit>(dialog, "customSpeedEdit");
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("500"));
    // Return ends the editing and so commits the typed number.
    QTest::keyClick(edit, Qt::Key_Return);
    // Polls for a while, so the change may also arrive through the event loop.
    QTRY_COMPARE(user->speedLimitType(), QStringLiteral("CUSTOM"));
    QCOMPARE(user->customSpeed(), 500);
    QCOMPARE(applied.rate, 500);
    QVERIFY(!applied.unlimited && !applied.useDefault);
}

void TestOptionsAutostart::invalidCustomSpeedNeverApplied()
{
    user->setSpeedLimitType(QStringLiteral("CUSTOM"));
    user->setCustomSpeed(300);
    makeDialog();
    // Whatever the dialog reports while the value is invalid, nothing moves.
    QLineEdit* edit = widget<QLineEdit>(dialog, "customSpeedEdit");
    // One value below the range, one that is no number and one above the range.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("abc"), QStringLiteral("100001")}) {
        // setText() bypasses any validator of the field, so the bad value really gets in.
        edit->setText(bad);
        // Calls the glue directly, so its own check is tested even if the dialog would have held
        // the signal back.
        glue->onSetSpeedLimit();
        QCOMPARE(applied.calls, 0);
        QCOMPARE(user->customSpeed(), 300);
        QCOMPARE(user->speedLimitType(), QStringLiteral("CUSTOM"));
    }
    QCOMPARE(userWrites, 0);
}

void TestOptionsAutostart::reopeningKeepsFullLocale()
{
    // The start-up code stores the system locale, such as "de_DE".
    settings->setValue(QStringLiteral("language"), QStringLiteral("de_DE"));
    makeDialog();
    // The list has only de, so de_DE is shown as German. Taking that display for a choice would
    // replace the full locale by the short code.
    QCOMPARE(dialog->selectedLocale(), QStringLiteral("de"));
    dialog->hide();
    glue->fill();
    QVERIFY2(languageSwitches.isEmpty(), qPrintable(languageSwitches.join(',')));
    QCOMPARE(settings->value("language").toString(), QStringLiteral("de_DE"));

    // A locale without a translation shows English and still switches nothing.
    settings->setValue(QStringLiteral("language"), QStringLiteral("pt_BR"));
    // There is no pt.qm in the locale folder, hence the fall back to English.
    glue->fill();
    QCOMPARE(dialog->selectedLocale(), QStringLiteral("en"));
    QVERIFY(languageSwitches.isEmpty());
}

void TestOptionsAutostart::languageChoiceSwitches()
{
    settings->setValue(QStringLiteral("language"), QStringLiteral("de_DE"));
    makeDialog();
    QComboBox* list = widget<QComboBox>(dialog, "localeCombo");
    // setCurrentIndex() emits currentIndexChanged but not activated, so a dialog listening only to
    // the latter would record no switch here.
    list->setCurrentIndex(list->findText(Utility::languageName(QStringLiteral("sv"))));
    QCOMPARE(languageSwitches, QStringList{QStringLiteral("sv")});
    list->setCurrentIndex(list->findText(QStringLiteral("English")));
    QCOMPARE(languageSwitches, (QStringList{QStringLiteral("sv"), QStringLiteral("en")}));
}

void TestOptionsAutostart::menuIconStored()
{
    QCOMPARE(OptionsGlue::menuIconValue(QString()), 0);
    QCOMPARE(OptionsGlue::menuIconValue(QStringLiteral("false")), 1);
    makeDialog();
    QVERIFY(widget<QRadioButton>(dialog, "automaticRadio")->isChecked());
    // Filling shows the default without writing it; the key appears only after a choice.
    QVERIFY(!settings->contains("menuIconMac"));
    press(widget<QRadioButton>(dialog, "notifyRadio"));
    QCOMPARE(settings->value("menuIconMac").toString(), QStringLiteral("false"));
    press(widget<QRadioButton>(dialog, "automaticRadio"));
    QCOMPARE(settings->value("menuIconMac").toString(), QStringLiteral("true"));
}

void TestOptionsAutostart::homeButtonSizes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("syncNow");
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("resume");
    QTest::newRow("de") << "de" << 21 << 18 << 18;
    // The region is ignored, so de_DE gets the German sizes. Languages outside these three, and an
    // empty one, get the larger sizes.
    QTest::newRow("full German locale") << "de_DE" << 21 << 18 << 18;
    QTest::newRow("es") << "es" << 21 << 18 << 18;
    QTest::newRow("fr") << "fr" << 21 << 18 << 18;
    QTest::newRow("en") << "en" << 32 << 32 << 26;
    QTest::newRow("none") << "" << 32 << 32 << 26;
    QTest::newRow("sv") << "sv" << 32 << 32 << 26;
}

void TestOptionsAutostart::homeButtonSizes()
{
    QFETCH(QString, language);
    const OptionsGlue::HomeButtonSizes sizes = OptionsGlue::homeButtonSizes(language);
    QTEST(sizes.syncNow, "syncNow");
    QTEST(sizes.pause, "pause");
    QTEST(sizes.resume, "resume");
}

void TestOptionsAutostart::schedulerOnCreatesEntryOnce()
{
    user->setUseScheduler(false);
    makeDialog();
    QVERIFY(!Autostart::isEnabled());
    QCheckBox* use = widget<QCheckBox>(dialog, "useSchedulerCheckbox");
    press(use);
    QVERIFY(user->useScheduler());
    QVERIFY(scheduler->isActive());
    QVERIFY(Autostart::isEnabled());
    // The glue must also refresh the box in the open dialog, since the entry was created without
    // it being pressed.
    QVERIFY(widget<QCheckBox>(dialog, "autostartCheck")->isChecked());

    // The user switches the entry off; reopening the options with the
    // schedule on must not bring it back.
    press(widget<QCheckBox>(dialog, "autostartCheck"));
    QVERIFY(!Autostart::isEnabled());
    dialog->hide();
    // Hiding and filling again stands for reopening; the dialog object is the same, so the pointer
    // in use stays valid.
    glue->fill();
    dialog->show();
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(!widget<QCheckBox>(dialog, "autostartCheck")->isChecked());

    // Switching the schedule off stops it and leaves the entry as it is.
    press(use);
    QVERIFY(!user->useScheduler());
    QVERIFY(!scheduler->isActive());
    QVERIFY(!Autostart::isEnabled());
}

void TestOptionsAutostart::schedulerTimeChangeKeepsUserChoice()
{
    user->setUseScheduler(true);
    // Begins with a running schedule, so that what follows is a change of time and not a switching
    // on.
    scheduler->setSchedule(QTime(3, 0), 0);
    scheduler->start();
    makeDialog();
    QVERIFY(!Autostart::isEnabled());
    press(widget<QRadioButton>(dialog, "weeklyRadio"));
    widget<QComboBox>(dialog, "weeklyDayCombo")->setCurrentIndex(6);
    widget<QComboBox>(dialog, "weeklyTimeCombo")->setCurrentIndex(23);
    QCOMPARE(user->scheduleType(), 1);
    QCOMPARE(user->scheduleHour(), 23);
    // The user keeps the list index, counted from 0, while the scheduler counts days from 1: index
    // 6 becomes day 7.
    QCOMPARE(user->scheduleDayIndex(), 6);
    QCOMPARE(scheduler->dayOfWeek(), 7);
    // The index of the time list is the hour, so 23 gives 23:00.
    QCOMPARE(scheduler->scheduledTime(), QTime(23, 0));
    QVERIFY(!Autostart::isEnabled());
}

// Creates the QApplication that widgets need before the test object runs.
QTEST_MAIN(TestOptionsAutostart)
#include "tst_optionsautostart.moc"
