/*
 * Drives the settings dialog: setters load values into the widgets, slots adjust dependent
 * controls and emit signals without arguments, and getters turn the widget state back into
 * indexes, numbers and language codes. The slots are wired by object name during setupUi(), so
 * values loaded later can set them off; where that is unwanted, the code blocks signals or uses
 * setChecked(), which raises no clicked signal. Counting devices is a separate chain of two
 * asynchronous requests, with m_deviceEntry non-null while it runs. A language change resets the
 * form's texts, and changeEvent() then puts back the ones this class had replaced.
 */
#include "gui/dialogs/options.h"
#include "gui/widgets/linkopener.h"
#include "gui/dialogs/options_form.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/widgets/filetyperatio.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QUrl>

QString Options::localeFolder = QV_TRANSLATION_FOLDER;

Options::Options(QuorvelUnthreaded* api, FiletypeRatio* fileTypeRatio, const QString& appFolderPath,
                 QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::Options),
      m_api(api),
      m_quotaBar(false, false),
      m_fileTypeRatio(fileTypeRatio),
      m_appFolderPath(appFolderPath),
      m_requests(api)
{
    ui->setupUi(this);

    ui->headerLayoutWidget->setStyleSheet(QStringLiteral(
        "QWidget#headerLayoutWidget {background-image: url(:/quorvel/resources/Icons for "
        "Quorvel/BlueTopLine.png); background-repeat: no-repeat;}"));
    ui->headerLayoutWidget->setFixedHeight(56);
    ui->headerLabel->setStyleSheet(QStringLiteral("QLabel {color:white; background:transparent;}"));

    const QPixmap add(QStringLiteral("://resources/add_white.png"));
    ui->btnAddStorage->setIcon(add);
    if (!add.isNull())
        ui->btnAddStorage->setIconSize(add.size());
    ui->btnAddStorage->setText(tr("Add more storage space"));
    connect(ui->btnAddStorage, &QToolButton::clicked, this, &Options::onAddStorage);

    DialogSupport::setPixelFont({ui->labelSchedulerDesc, ui->useSchedulerCheckbox, ui->dailyRadio,
                                 ui->dailyTimeCombo, ui->weeklyRadio, ui->weeklyDayCombo,
                                 ui->weeklyTimeCombo, ui->defaultSpeedRadio, ui->maxSpeedRadio,
                                 ui->customSpeedRadio, ui->customSpeedEdit, ui->labelKbps,
                                 ui->autostartCheck, ui->balloonHiddenCheckbox, ui->localeCombo,
                                 ui->notifyRadio, ui->automaticRadio},
                                11);
    DialogSupport::setPixelFont({ui->labelScheduler, ui->labelMax, ui->labelAutostart,
                                 ui->lblAutomaticUpdates, ui->labelNotification},
                                13, QFont::Bold);

    // The layout makes the dialog the parent of this by-value member. Members are destroyed before
    // the QDialog base, so the bar leaves its parent before the base deletes its remaining
    // children.
    ui->driveSpaceProgressLayout->addWidget(&m_quotaBar);
    ui->cancelButton->hide();
    buildLanguageList();
}

Options::~Options()
{
    // Non-null when the dialog is destroyed during a device count. Deleting ui frees the struct of
    // pointers; the widgets belong to the dialog.
    delete m_deviceEntry;
    delete ui;
}

// English goes in before the folder is looked at, so index 0 exists even if the folder is missing,
// and setLocale() can fall back on it.
void Options::buildLanguageList()
{
    // The first item added to an empty combo moves its index from -1 to 0, which would run the
    // locale slot and emit updateLocaleSettings.
    const QSignalBlocker blocker(ui->localeCombo);
    ui->localeCombo->clear();
    ui->localeCombo->addItem(QStringLiteral("English"));
    const QDir folder(localeFolder);
    if (!folder.exists())
        return;
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // The code is the text before the first ".qm": "da.qm" gives at = 2 and "da". Codes for
        // which languageName() returns nothing are left out.
        const int at = file.indexOf(QStringLiteral(".qm"));
        if (at < 0)
            continue;
        const QString name = Utility::languageName(file.left(at));
        if (!name.isEmpty())
            ui->localeCombo->addItem(name);
    }
}

// ---- Setters ----

void Options::setScheduleSettings(bool useScheduler, bool daily, int timeIndex, int dayIndex)
{
    // Checking a clear box raises toggled, and that slot enables the radios. Clearing a box that
    // is already clear raises nothing, so the widgets are disabled here directly.
    if (useScheduler) {
        ui->useSchedulerCheckbox->setChecked(true);
    } else {
        ui->useSchedulerCheckbox->setChecked(false);
        setScheduleWidgetsEnabled(false);
    }
    // click() instead of setChecked(), so that the radio's clicked slot runs and enables the
    // combos that go with it. It does nothing on a disabled button, hence the checkbox has to be
    // handled first.
    if (daily) {
        ui->dailyRadio->click();
        ui->dailyTimeCombo->setCurrentIndex(timeIndex);
    } else {
        ui->weeklyRadio->click();
        ui->weeklyTimeCombo->setCurrentIndex(timeIndex);
        ui->weeklyDayCombo->setCurrentIndex(dayIndex);
    }
}

// Type 2 is custom, 1 the maximum and any other value the default, matching the numbers of
// speedLimitType(). setChecked() raises no clicked signal, so loading a limit does not report it
// back.
void Options::setSpeedLimit(int type, int customSpeed)
{
    if (type == 2) {
        ui->customSpeedRadio->setChecked(true);
        ui->customSpeedEdit->setText(QString::number(customSpeed));
    } else if (type == 1) {
        ui->maxSpeedRadio->setChecked(true);
        ui->customSpeedEdit->setEnabled(false);
    } else {
        ui->defaultSpeedRadio->setChecked(true);
        ui->customSpeedEdit->setEnabled(false);
    }
}

void Options::setAutostart(bool autostart)
{
    // The box shows whether the autostart entry exists; setting it is no
    // click, so nothing is reported back.
    ui->autostartCheck->setChecked(autostart);
}

void Options::setLocale(const QString& locale)
{
    {
        // The combo's slot calls setLocale() itself, so without the blocker the index change would
        // re-enter this method.
        const QSignalBlocker blocker(ui->localeCombo);
        int index = ui->localeCombo->findText(Utility::languageName(locale), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A language missing from the list becomes English, and qMax() turns a second miss (-1)
        // into index 0.
        if (index < 0)
            index = ui->localeCombo->findText(QStringLiteral("English"), Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui->localeCombo->setCurrentIndex(qMax(index, 0));
    }
    emit updateLocaleSettings();
}

void Options::setUpdateSetting(int value)
{
    // Values other than 0 and 1 leave the choice as it is.
    if (value == 0)
        ui->automaticRadio->setChecked(true);
    else if (value == 1)
        ui->notifyRadio->setChecked(true);
    relabelUpdateGroup();
}

// The radios that the form labels as an update policy serve here as the choice of menu icon.
// retranslateUi() writes the form's labels back, so this has to run again after it.
void Options::relabelUpdateGroup()
{
    ui->lblAutomaticUpdates->setText(tr("Choose menu icon"));
    ui->automaticRadio->setText(tr("Black and white"));
    ui->notifyRadio->setText(tr("Blue and white"));
}

void Options::setBalloonHidden(bool hidden)
{
    ui->balloonHiddenCheckbox->setChecked(hidden);
}

void Options::setUsage(qint64 total, qint64 free, qint64 used, int deviceCount)
{
    Q_UNUSED(free)
    m_quotaBar.setProgress(total, used);
    // arg() fills the lowest placeholder numbers first, so used goes to %2 and total to %3.
    ui->driveSpaceLabel->setText(tr("You are using %2 of %3")
                                     .arg(Utility::readableFileSize(used), Utility::readableFileSize(total)));
    if (deviceCount != -1)
        setDeviceCount(deviceCount);
}

void Options::setDeviceCount(int count)
{
    // Kept so that changeEvent() can rebuild the label after retranslateUi() has emptied it. A
    // count of 0 is shown as "(...)".
    m_deviceCount = count;
    if (count == 1)
        ui->computernumberLabel->setText(tr("You have 1 device connected to Quorvel"));
    else if (count != 0)
        ui->computernumberLabel->setText(tr("You have %1 devices connected to Quorvel").arg(count));
    else
        ui->computernumberLabel->setText(tr("You have (...) devices connected to Quorvel"));
}

// ---- Getters ----

bool Options::useScheduler() const { return ui->useSchedulerCheckbox->isChecked(); }
bool Options::isDaily() const { return ui->dailyRadio->isChecked(); }

int Options::scheduleTimeIndex() const
{
    return ui->dailyRadio->isChecked() ? ui->dailyTimeCombo->currentIndex()
                                       : ui->weeklyTimeCombo->currentIndex();
}

int Options::scheduleDayIndex() const { return ui->weeklyDayCombo->currentIndex(); }

int Options::speedLimitType() const
{
    if (ui->maxSpeedRadio->isChecked())
        return 1;
    if (ui->customSpeedRadio->isChecked())
        return 2;
    if (ui->defaultSpeedRadio->isChecked())
        return 0;
    // The form checks none of the three radios, so until one is chosen the answer is the maximum.
    return 1;
}

int Options::customSpeedLimit() const
{
    // -1 means that another speed is chosen or the text is no integer. The bounds are not applied
    // here: "250000" comes back as 250000.
    if (!ui->customSpeedRadio->isChecked())
        return -1;
    bool ok = false;
    const int value = ui->customSpeedEdit->text().toInt(&ok, 10);
    return ok ? value : -1;
}

int Options::updateSetting() const { return ui->automaticRadio->isChecked() ? 0 : 1; }
bool Options::autostart() const { return ui->autostartCheck->isChecked(); }
bool Options::balloonHidden() const { return ui->balloonHiddenCheckbox->isChecked(); }

QString Options::selectedLocale() const
{
    const QString code = Utility::languageCode(ui->localeCombo->currentText());
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// ---- Speed limit ----

bool Options::customSpeedValid() const
{
    // The -1 of customSpeedLimit() lies below the minimum, so this range test refuses unreadable
    // text too.
    const int value = customSpeedLimit();
    return value >= minCustomSpeed && value <= maxCustomSpeed;
}

void Options::reportSpeedLimit()
{
    // A custom value that the Close check would refuse is not passed on:
    // the main window keeps applying the last valid limit meanwhile.
    if (ui->customSpeedRadio->isChecked() && !customSpeedValid())
        return;
    emit updateSpeedLimit();
}

void Options::on_defaultSpeedRadio_clicked()
{
    ui->customSpeedEdit->setEnabled(false);
    reportSpeedLimit();
}

void Options::on_maxSpeedRadio_clicked()
{
    ui->customSpeedEdit->setEnabled(false);
    reportSpeedLimit();
}

void Options::on_customSpeedRadio_clicked()
{
    // A disabled widget cannot take the focus, so the box is enabled first. Text already in it is
    // reported at once if valid.
    ui->customSpeedEdit->setEnabled(true);
    ui->customSpeedEdit->setFocus();
    ui->customSpeedEdit->selectAll();
    reportSpeedLimit();
}

void Options::on_customSpeedEdit_editingFinished()
{
    // Disabling the box while it has the focus also ends the edit. By then another speed is
    // chosen, and this test keeps it from being reported twice.
    if (ui->customSpeedRadio->isChecked())
        reportSpeedLimit();
}

void Options::on_applyButton_clicked()
{
    if (!ui->customSpeedRadio->isChecked()) {
        accept();
        return;
    }
    // Parsed here instead of through customSpeedValid(), because the message depends on the
    // reason: 250000 is a number above the bound and names the maximum, while "", "abc" and 0 ask
    // for a positive integer.
    bool ok = false;
    const int value = ui->customSpeedEdit->text().toInt(&ok, 10);
    if (ok && value >= minCustomSpeed && value <= maxCustomSpeed) {
        accept();
        return;
    }
    if (ok && value > maxCustomSpeed)
        QMessageBox::information(this, tr("Invalid custom speed limit"),
                                 tr("The maximum allowed speed limit is %1.").arg(maxCustomSpeed));
    else
        QMessageBox::information(this, tr("Invalid custom speed limit"),
                                 tr("Please enter a valid custom speed limit (positive integer value)."));
    ui->customSpeedEdit->setFocus();
    ui->customSpeedEdit->selectAll();
}

void Options::on_cancelButton_clicked()
{
    reject();
}

// ---- Scheduler ----

void Options::setScheduleWidgetsEnabled(bool enabled)
{
    // Enabling stops at the radios, because the usable combos depend on which radio is chosen; the
    // radio slots decide that. Disabling covers the combos as well.
    ui->dailyRadio->setEnabled(enabled);
    ui->weeklyRadio->setEnabled(enabled);
    if (!enabled) {
        ui->dailyTimeCombo->setEnabled(false);
        ui->weeklyTimeCombo->setEnabled(false);
        ui->weeklyDayCombo->setEnabled(false);
    }
}

void Options::on_useSchedulerCheckbox_toggled(bool checked)
{
    if (checked) {
        setScheduleWidgetsEnabled(true);
        // The radio slot is called directly to enable the matching combos. It emits
        // updateScheduleSettings too, so ticking the box emits that signal twice.
        if (ui->dailyRadio->isChecked())
            on_dailyRadio_clicked();
        else
            on_weeklyRadio_clicked();
        ui->autostartCheck->setEnabled(true);
        // setChecked() raises no clicked signal, so updateSettings is not emitted for this tick.
        // The emit at the end follows it, so a reader of autostart() then sees the new state.
        ui->autostartCheck->setChecked(true);
    } else {
        setScheduleWidgetsEnabled(false);
    }
    emit updateScheduleSettings();
}

void Options::on_dailyRadio_clicked()
{
    if (ui->dailyRadio->isChecked()) {
        ui->dailyTimeCombo->setEnabled(true);
        ui->weeklyTimeCombo->setEnabled(false);
        ui->weeklyDayCombo->setEnabled(false);
    }
    emit updateScheduleSettings();
}

void Options::on_weeklyRadio_clicked()
{
    if (ui->weeklyRadio->isChecked()) {
        ui->weeklyTimeCombo->setEnabled(true);
        ui->weeklyDayCombo->setEnabled(true);
        ui->dailyTimeCombo->setEnabled(false);
    }
    emit updateScheduleSettings();
}

void Options::on_dailyTimeCombo_currentIndexChanged(int)
{
    emit updateScheduleSettings();
}

void Options::on_weeklyTimeCombo_currentIndexChanged(int)
{
    emit updateScheduleSettings();
}

void Options::on_weeklyDayCombo_currentIndexChanged(int index)
{
    qDebug() << "Weekly day index->" << index;
    emit updateScheduleSettings();
}

// ---- Language, menu icon, autostart, balloons ----

void Options::on_localeCombo_currentIndexChanged(int)
{
    setLocale(selectedLocale());
    setUpdateSetting(updateSetting());
}

void Options::on_automaticRadio_clicked()
{
    emit updateAutoUpdateSetting();
}

void Options::on_notifyRadio_clicked()
{
    emit updateAutoUpdateSetting();
}

void Options::on_autostartCheck_clicked()
{
    emit updateSettings();
}

void Options::on_balloonHiddenCheckbox_clicked()
{
    emit updateBalloonSettings();
}

void Options::onAddStorage()
{
    LinkOpener::open(QUrl(DialogSupport::webSitePage(selectedLocale() + QStringLiteral("/getmorespace?o=cs_s_b")),
                          QUrl::TolerantMode),
                     this);
}

void Options::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The form refills the weekday list: the chosen day must survive it, and
    // the refill is no change of the schedule.
    const int day = ui->weeklyDayCombo->currentIndex();
    {
        const QSignalBlocker blocker(ui->weeklyDayCombo);
        ui->retranslateUi(this);
        ui->weeklyDayCombo->setCurrentIndex(day);
    }
    // retranslateUi() has just reset the captions of this group and emptied the device label. A
    // stored count of -1 means that none has been set yet.
    relabelUpdateGroup();
    if (m_deviceCount >= 0)
        setDeviceCount(m_deviceCount);
}

// ---- Device count ----

void Options::requestDeviceCount()
{
    m_devicesPath = QStringLiteral("lib://Devices");
    CloudDrive* library = CloudProfile::instance()->driveBySysname(QStringLiteral("lib"));
    // An entry already in place means a count is running; a second start would connect the slots
    // twice and lose the pointer. Without a library drive there is nothing to query, and the count
    // is taken as 1.
    if (!library || m_deviceEntry) {
        if (!library)
            setDeviceCount(1);
        return;
    }
    // Connected before the request is made, so that the slots are in place for the answer. The
    // entry goes along with both requests and lets the slots recognise their own answers.
    connect(m_api, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
            this, &Options::onFolderFolderList);
    connect(m_api, &QuorvelUnthreaded::folderListFailed, this, &Options::onFolderListFailed);
    m_deviceEntry = new SnapshotEntry(nullptr, QStringLiteral("temp"), QStringLiteral("temp"));
    m_requests.add(m_api->getFolderListing(QStringLiteral("folderpath/") + library->folderId() + QStringLiteral("/Devices"),
                            m_deviceEntry, library->name(), QString(), QStringLiteral("false")));
}

void Options::onFolderFolderList(QDomElement elem, SnapshotEntry* tmp, QString)
{
    // The answer signals belong to the client: only the listing of our own
    // entry is ours.
    if (!m_deviceEntry || tmp != m_deviceEntry)
        return;
    disconnect(m_api, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
               this, &Options::onFolderFolderList);
    QString devicesId;
    const QDomNodeList folders = elem.elementsByTagName(QStringLiteral("fs:folder"));
    // Stops at the first folder named "Devices" with a non-empty id. That id is what the second
    // request needs; without one the count ends as 1.
    for (int i = 0; i < folders.count() && devicesId.isEmpty(); ++i) {
        const QDomElement folder = folders.at(i).toElement();
        if (folder.attribute(QStringLiteral("name")) == QLatin1String("Devices"))
            devicesId = folder.attribute(QStringLiteral("id"));
    }
    if (devicesId.isEmpty()) {
        endDeviceListing(1);
        return;
    }
    connect(m_api, qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(&QuorvelUnthreaded::folderList),
            this, &Options::onFolderList);
    m_requests.add(m_api->queryFolder(devicesId, m_deviceEntry, 0, 1000, QStringLiteral("queryFolder")));
}

void Options::onFolderList(QDomElement, SnapshotEntry* tmp, int totalResult, int, int, QString)
{
    if (!m_deviceEntry || tmp != m_deviceEntry)
        return;
    endDeviceListing(totalResult);
}

void Options::onFolderListFailed(bool, bool, bool)
{
    // The signal carries no entry, so a listing failure that arrives while a count is running ends
    // it with 1.
    if (m_deviceEntry)
        endDeviceListing(1);
}

void Options::endDeviceListing(int count)
{
    // Ends the count from either step, so some of these connections may be gone already;
    // disconnecting them again has no effect. Clearing m_deviceEntry makes late answers be ignored
    // and lets requestDeviceCount() start anew.
    disconnect(m_api, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
               this, &Options::onFolderFolderList);
    disconnect(m_api, qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(&QuorvelUnthreaded::folderList),
               this, &Options::onFolderList);
    disconnect(m_api, &QuorvelUnthreaded::folderListFailed, this, &Options::onFolderListFailed);
    delete m_deviceEntry;
    m_deviceEntry = nullptr;
    m_requests.releaseAnswered();
    setDeviceCount(count);
}
