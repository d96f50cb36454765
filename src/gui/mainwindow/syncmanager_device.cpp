// This device's name: the naming page, the check that no other device of
// the account holds the name (with the renaming during sign-in), the
// device-name button of the home page and the count of devices.
#include "gui/mainwindow/syncmanager.h"

#include "gui/mainwindow/appheader.h"
#include "device/configurationmanager.h"
#include "gui/dialogs/options.h"
#include "gui/notifications/systemtrayicon.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"

#include <QCheckBox>
#include <QDebug>
#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

QString SyncManager::shownDeviceName(const QString& name)
{
    return name.size() > 15 ? name.left(15) + QStringLiteral("...") : name;
}

// The next name to try when another device holds this one: a closing
// counter "(N)" counts up, any other name gets "(1)". The result always
// differs from the name given, so the repeated check ends.
QString SyncManager::nextDeviceName(const QString& name)
{
    static const QRegularExpression counter(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = counter.match(name);
    if (match.hasMatch()) {
        bool ok = false;
        const qulonglong value = match.captured(1).toULongLong(&ok);
        if (ok && value < 999999999ULL)
            return name.left(match.capturedStart()) + QStringLiteral("(%1)").arg(value + 1);
    }
    return name + QStringLiteral("(1)");
}

bool SyncManager::setLoggedinUserLabel()
{
    const QString shown = shownDeviceName(user.deviceName());
    ui->btnCompName->setText(tr("for computer %1").arg(shown));
    bool opened = false;
    if (user.deviceName().isEmpty()) {
        onTrayShow();
        onShowNameDevice();
        opened = true;
    }
    if (appHeader) {
        CloudProfile* profile = CloudProfile::instance();
        appHeader->setUserName(profile->value(QStringLiteral("firstname")) + QLatin1Char(' ')
                               + profile->value(QStringLiteral("lastname")));
    }
    qDebug().noquote() << "Usernamestring: " + shown;
    return opened;
}

QString SyncManager::proposedDeviceName() const
{
    const QString name = user.deviceName();
    return name.isEmpty() ? qEnvironmentVariable("USER") : name;
}

void SyncManager::onShowNameDevice()
{
    ui->txtComputerName->setFocus();
    if (currentPage() == PageMain) {
        renamingDevice = true;
        ui->btnCompNameCancel->show();
    }
    // The page opens afresh: what an earlier visit said (a missing or taken
    // name, a failed check; another account's, after a sign-out) is gone.
    ui->lblcompNameError->clear();
    markFieldError(ui->txtComputerName, false);
    ui->wizLabelNameDesc->setText(Ui::SyncManager::nameDescriptionText());
    ui->txtComputerName->setText(proposedDeviceName());
    onDeviceNameEdit(ui->txtComputerName->text());
    setCurrentPage(PageNameComputer);
}

void SyncManager::onDeviceNameEdit(QString newName)
{
    // A greyed Continue alone does not say why: the line under the field
    // does, and goes again once there is a name.
    const bool named = !newName.trimmed().isEmpty();
    ui->btnPage2Next->setEnabled(named);
    if (!named)
        ui->lblcompNameError->setText(deviceNameMissingText());
    else if (ui->lblcompNameError->text() == deviceNameMissingText())
        ui->lblcompNameError->clear();
}

QString SyncManager::deviceNameMissingText()
{
    return tr("Enter a name for this computer to continue.");
}

void SyncManager::onKeyPressedCompNamePage(int key)
{
    if (key == Qt::Key_Return)
        onTourCompleted();
}

void SyncManager::onCancelCompName()
{
    ui->btnCompNameCancel->hide();
    renamingDevice = false;
    setCurrentPage(PageMain);
}

void SyncManager::onTourCompleted()
{
    const QString name = ui->txtComputerName->text();
    // An empty name is no name: Return in the empty field does nothing,
    // like the disabled Continue button.
    if (name.trimmed().isEmpty()) {
        ui->lblcompNameError->setText(deviceNameMissingText());
        return;
    }
    if (renamingDevice) {
        if (name == user.deviceName()) {
            setCurrentPage(PageMain);
            return;
        }
        if (configurationManager) {
            checkDeviceName(name);
            configurationManager->executeRemoveOldConfigFile(user.deviceName());
        }
        return;
    }
    ui->btnAbortSync->hide();
    if (configurationManager) {
        Utility::xClientId = Utility::clientId(user.userName());
        qDebug().noquote() << QStringLiteral("onSetupComplete, xClientId (%1) %2").arg(user.userName(), Utility::xClientId.value());
        checkDeviceName(name);
    }
}

// Every name check of the window goes through here: only its answers move
// the pages. The configuration manager also reports a free name when a
// listing of its own finds the folder empty; that is no answer to a check.
void SyncManager::checkDeviceName(const QString& name)
{
    if (!configurationManager)
        return;
    nameCheckPending = true;
    configurationManager->checkDeviceName(name);
}

void SyncManager::setDeviceCheckRetry(int firstMs, int capMs)
{
    deviceCheckFirstMs = firstMs;
    deviceCheckCapMs = capMs;
    deviceCheckDelayMs = firstMs;
}

void SyncManager::checkStoredDeviceNameAgain()
{
    if (configurationManager && checkingStoredDeviceName)
        checkDeviceName(user.deviceName());
}

void SyncManager::onCheckDeviceNameFailed()
{
    if (!nameCheckPending)
        return;
    nameCheckPending = false;
    if (checkingStoredDeviceName) {
        // Tried again after a pause that doubles with every failure, so a
        // service that keeps failing is not asked in a tight loop.
        if (!deviceCheckTimer) {
            deviceCheckTimer = new QTimer(this);
            deviceCheckTimer->setSingleShot(true);
            connect(deviceCheckTimer, &QTimer::timeout, this, &SyncManager::checkStoredDeviceNameAgain);
        }
        deviceCheckTimer->start(deviceCheckDelayMs);
        deviceCheckDelayMs = qMin(deviceCheckDelayMs * 2, deviceCheckCapMs);
        return;
    }
    ui->lblcompNameError->clear();
    ui->wizLabelNameDesc->setText(tr("You are having problem with the connection, please try again."));
}

void SyncManager::onFolderDeviceList(CloudFolder* deviceFolder, int totalResult)
{
    Q_UNUSED(deviceFolder)
    deviceCount = totalResult == 0 ? 1 : totalResult;
    // An options dialog already open shows the new count at once.
    if (optionsDialog)
        optionsDialog->setDeviceCount(deviceCount);
}

void SyncManager::onDeviceTakenLoaded(QByteArray response)
{
    if (!nameCheckPending)
        return;
    qDebug() << "check if device name is taken and rename in that case.";
    QDomDocument document;
    if (!GuardedXml::parse(response, GuardedXml::Kind::DeviceDocument, &document)
        || document.documentElement().isNull()) {
        // An answer that cannot be read proves nothing: the name is not
        // taken for free (this device would overwrite another's document).
        onCheckDeviceNameFailed();
        return;
    }
    const QString clientId = document.documentElement().attribute(QStringLiteral("clientId"));
    if (!clientId.isEmpty() && clientId == Utility::xClientId) {
        onDeviceNameOk(QString());
        return;
    }
    // Another device's document, or one that does not say whose it is.
    nameCheckPending = false;
    if (checkingStoredDeviceName) {
        const QString renamed = nextDeviceName(user.deviceName());
        qDebug().noquote() << "Device name taken, trying \"" + renamed + "\"";
        user.setDeviceName(renamed);
        if (configurationManager)
            checkDeviceName(renamed);
        return;
    }
    markFieldError(ui->txtComputerName, true);
    ui->lblcompNameError->setText(tr("The requested device name already exists, try another one."));
}

void SyncManager::onDeviceNameOk(QString deviceName)
{
    Q_UNUSED(deviceName)
    if (!nameCheckPending)
        return;
    nameCheckPending = false;
    ui->lblcompNameError->clear();
    ui->txtComputerName->setStyleSheet(QString());
    deviceCheckDelayMs = deviceCheckFirstMs;
    if (checkingStoredDeviceName) {
        checkingStoredDeviceName = false;
        UserManager::updateUserInDatabase(&user);
        onLoggedIn(false);
        uploadUserSyncFile();
        return;
    }
    user.setDeviceName(ui->txtComputerName->text());
    const QString shown = shownDeviceName(user.deviceName());
    if (appHeader)
        appHeader->retranslate();
    ui->btnCompName->setText(tr("for computer %1").arg(shown));
    if (globalState == Utility::StateIdle && launchState == Utility::LaunchNone)
        configUploadPending = true;
    UserManager::updateUserInDatabase(&user);
    if (renamingDevice) {
        setCurrentPage(PageMain);
        renamingDevice = false;
        ui->btnCompNameCancel->hide();
        uploadUserSyncFile();
    } else {
        setCurrentPage(PageWizardFinished);
    }
}

void SyncManager::onFinishWizard()
{
    user.setDeviceName(ui->txtComputerName->text());
    setLoggedinUserLabel();
    // A device named for the first time starts with the desktop session.
    if (!isApplicationAutostart())
        setApplicationAutostart(true);
    ui->btnFinishWizard->setEnabled(false);
    user.setCreated(QDateTime::currentDateTime());
    if (ui->chbInactivateBlueFolder->isChecked()) {
        for (int i = 0; i < user.folderCount(); ++i) {
            SyncFolder* folder = user.folderAt(i);
            if (folder && folder->folderType() == 1) {
                folder->updateInactivated(true);
                break;
            }
        }
    }
    if (trayIcon)
        trayIcon->setState(globalState);
    UserManager::updateUserInDatabase(&user);
    onSetupComplete(true);
}
