/*
 * Translates option values between the dialog's numbers and flags and their stored forms in
 * QSettings, the user record and the autostart entry. The static functions do the conversions
 * without touching an object; fill() uses them to show stored values, and the slots use them to
 * take choices back. A dialog must be attached before fill() has any effect. The slots read the
 * dialog's getters afresh, and they return early while fill() holds the shared filling flag.
 */
#include "gui/dialogs/optionsglue.h"

#include <QDateTime>
#include <QDebug>
#include <QSettings>
#include <QTime>

#include "foundation/autostart.h"
#include "gui/dialogs/options.h"
#include "records/syncfolder/scheduler.h"
#include "records/user/user.h"

// Type 0 gives the default limit and type 2 a custom one; each other number, not just 1, ends as
// MAX. A refused custom speed returns a fresh SpeedLimit, whose apply is false, so
// onSetSpeedLimit() stops before it changes anything.
OptionsGlue::SpeedLimit OptionsGlue::speedLimitFor(int dialogType, int customSpeed)
{
    SpeedLimit limit;
    limit.apply = true;
    if (dialogType == 0) {
        limit.type = QStringLiteral("DEFAULT");
        limit.useDefault = true;
    } else if (dialogType == 2) {
        // A value the dialog's own check would refuse (while it is being
        // typed, -1 for no number) is never put into effect.
        if (customSpeed < Options::minCustomSpeed || customSpeed > Options::maxCustomSpeed)
            return SpeedLimit();
        limit.type = QStringLiteral("CUSTOM");
        limit.customSpeed = customSpeed;
        limit.kiloBytesPerSecond = customSpeed;
    } else {
        limit.type = QStringLiteral("MAX");
        limit.unlimited = true;
    }
    return limit;
}

// Reverses the type texts of speedLimitFor(). An empty or unknown text falls back to 0, the
// default limit.
int OptionsGlue::dialogSpeedType(const QString& storedType)
{
    if (storedType == QLatin1String("MAX"))
        return 1;
    if (storedType == QLatin1String("CUSTOM"))
        return 2;
    return 0;
}

// Only the exact text "false" gives 1, so a setting that was never written, read as an empty
// string, counts like "true".
int OptionsGlue::menuIconValue(const QString& stored)
{
    return stored == QLatin1String("false") ? 1 : 0;
}

QString OptionsGlue::menuIconSetting(int dialogValue)
{
    if (dialogValue == 0)
        return QStringLiteral("true");
    if (dialogValue == 1)
        return QStringLiteral("false");
    // Null marks an invalid choice, and onSetAutoUpdate() then leaves the stored text as it is.
    return QString();
}

QString OptionsGlue::dialogLocale(const QString& stored)
{
    // Cuts at the first underscore, then at the first hyphen: "de_DE" and "de-DE" both become
    // "de", while a plain "de" or an empty text passes unchanged.
    return stored.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
}

OptionsGlue::HomeButtonSizes OptionsGlue::homeButtonSizes(const QString& language)
{
    static const char* const longerLanguages[] = {"es", "de", "fr"};
    // Reducing the language first lets "de_DE" match "de" and get the sizes 21, 18, 18.
    const QString code = dialogLocale(language);
    for (const char* longer : longerLanguages) {
        if (code == QLatin1String(longer))
            return {21, 18, 18};
    }
    return {32, 32, 26};
}

// The three pointers are kept without taking ownership. The user and scheduler may be null, but
// settings is used unchecked and must be valid. Until setSaveUser() replaces it, saving goes to
// the database.
OptionsGlue::OptionsGlue(QSettings* settings, User* user, Scheduler* scheduler, QObject* parent)
    : QObject(parent), settings(settings), user(user), scheduler(scheduler),
      saveUser([](User* u) { UserManager::updateUserInDatabase(u); })
{
}

void OptionsGlue::attach(Options* options)
{
    // A second connection to the same dialog would run each slot twice per report. The QPointer
    // turns null when a dialog is destroyed, so its successor is attached normally.
    if (dialog == options)
        return;
    dialog = options;
    connect(options, &Options::updateSettings, this, &OptionsGlue::onSetAutoStart);
    connect(options, &Options::updateAutoUpdateSetting, this, &OptionsGlue::onSetAutoUpdate);
    connect(options, &Options::updateLocaleSettings, this, &OptionsGlue::onSetLocale);
    connect(options, &Options::updateScheduleSettings, this, &OptionsGlue::onSetScheduler);
    connect(options, &Options::updateSpeedLimit, this, &OptionsGlue::onSetSpeedLimit);
    connect(options, &Options::updateBalloonSettings, this, &OptionsGlue::onSetBalloonHidden);
}

void OptionsGlue::fill()
{
    if (!dialog)
        return;
    // Filling clicks the dialog's own widgets; what they report then is the
    // stored state coming back, not a choice: taking it as one would switch
    // a full-locale language to English and re-create a removed autostart
    // entry each time the dialog opens.
    filling = true;
    dialog->setBalloonHidden(settings->value(QStringLiteral("balloonHidden"), false).toBool());
    // Scheduler days are one above the dialog's index: day 3 is shown as index 2, and
    // onSetScheduler() adds the one back.
    if (user && scheduler) {
        dialog->setScheduleSettings(user->useScheduler(), !scheduler->isWeekly(),
                                    scheduler->scheduledTime().hour(), scheduler->dayOfWeek() - 1);
    }
    if (user)
        dialog->setSpeedLimit(dialogSpeedType(user->speedLimitType()), user->customSpeed());
    dialog->setAutostart(Autostart::isEnabled());
    dialog->setLocale(dialogLocale(settings->value(QStringLiteral("language")).toString()));
    dialog->setUpdateSetting(menuIconValue(settings->value(QStringLiteral("menuIconMac")).toString()));
    // Must be reached after each filling, or active() would stay false and later choices would be
    // ignored.
    filling = false;
}

void OptionsGlue::storeAccepted()
{
    settings->setValue(QStringLiteral("checkForUpdates"), QStringLiteral("true"));
}

void OptionsGlue::saveBalloonHidden(bool hidden)
{
    settings->setValue(QStringLiteral("balloonHidden"), hidden);
}

void OptionsGlue::onSetAutoUpdate()
{
    if (!active())
        return;
    const QString value = menuIconSetting(dialog->updateSetting());
    if (value.isNull())
        return;
    settings->setValue(QStringLiteral("menuIconMac"), value);
    // The tray shows the choice at once, not only the dialog next time.
    if (menuIconChanged)
        menuIconChanged(menuIconValue(value) == 0);
}

void OptionsGlue::onSetLocale()
{
    if (!active())
        return;
    const QString stored = settings->value(QStringLiteral("language")).toString();
    const QString chosen = dialog->selectedLocale();
    // With "de_DE" stored the dialog shows "de", and choosing "de" again changes nothing; choosing
    // "fr" calls switchLanguage. This slot itself does not write the setting.
    if (chosen != stored && chosen != dialogLocale(stored) && switchLanguage)
        switchLanguage(chosen);
}

void OptionsGlue::onSetSpeedLimit()
{
    if (!active() || !user)
        return;
    const SpeedLimit limit = speedLimitFor(dialog->speedLimitType(), dialog->customSpeedLimit());
    if (!limit.apply)
        return;
    user->setSpeedLimitType(limit.type);
    // Other types leave the stored number alone, so fill() can offer the earlier custom speed
    // again.
    if (limit.type == QLatin1String("CUSTOM"))
        user->setCustomSpeed(limit.customSpeed);
    if (applySpeedLimit)
        applySpeedLimit(limit.kiloBytesPerSecond, limit.unlimited, limit.useDefault);
    if (saveUser)
        saveUser(user);
}

void OptionsGlue::onSetAutoStart()
{
    if (!active())
        return;
    if (Autostart::isEnabled() != dialog->autostart()) {
        qDebug() << "update autostart option";
        if (!Autostart::setEnabled(dialog->autostart()))
            dialog->setAutostart(Autostart::isEnabled()); // show what really is
    }
}

void OptionsGlue::onSetBalloonHidden()
{
    if (!active())
        return;
    // Uses the same default as fill(), so a missing setting equals an unticked box and nothing is
    // written.
    if (settings->value(QStringLiteral("balloonHidden"), false).toBool() != dialog->balloonHidden()) {
        qDebug() << "update hide balloon option";
        saveBalloonHidden(dialog->balloonHidden());
    }
}

void OptionsGlue::onSetScheduler()
{
    if (!active() || !user || !scheduler)
        return;
    const bool use = dialog->useScheduler();
    const bool daily = dialog->isDaily();
    const int hour = dialog->scheduleTimeIndex();
    const int day = dialog->scheduleDayIndex();
    qDebug() << "Day Index->" << day;
    // Has to be read before the calls below switch the schedule on, which would hide that it was
    // off.
    const bool wasOn = user->useScheduler() && scheduler->isActive();
    if (!use) {
        user->setUseScheduler(false);
        scheduler->stop();
        if (saveUser)
            saveUser(user);
        return;
    }
    user->setUseScheduler(true);
    if (daily) {
        user->setSchedule(0, hour, -1);
        scheduler->setSchedule(QTime(hour, 0, 0), 0);
    } else {
        // The record keeps the dialog's index while the scheduler gets one more: index 2 is passed
        // as day 3. For a daily schedule the two get -1 and 0 instead.
        user->setSchedule(1, hour, day);
        scheduler->setSchedule(QTime(hour, 0, 0), day + 1);
    }
    // Only a stopped scheduler gets a new last run, the same moment in the record and the
    // scheduler; changing the time of a running one keeps its last run.
    if (!scheduler->isActive()) {
        const QDateTime now = QDateTime::currentDateTime();
        user->setLastRun(now);
        scheduler->setLastRun(now);
        scheduler->start();
    }
    // A scheduled run needs the program running: switching the schedule on
    // also starts the program at login. Changing the time of a schedule that
    // was on leaves the user's own choice about the entry alone.
    if (!wasOn && !Autostart::isEnabled()) {
        Autostart::setEnabled(true);
        dialog->setAutostart(Autostart::isEnabled());
    }
    if (saveUser)
        saveUser(user);
}
