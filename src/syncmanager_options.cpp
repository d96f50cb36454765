// The options dialog, the start-at-login entry and the web pages the window
// opens.
#include "syncmanager.h"

#include "autostart.h"
#include "helpdialog.h"
#include "network/configurationmanager.h"
#include "options.h"
#include "optionsglue.h"
#include "tabs/signonlink.h"
#include "weblinks.h"

#include <QDebug>
#include <QDesktopServices>

bool SyncManager::isApplicationAutostart()
{
    return Autostart::isEnabled();
}

void SyncManager::setApplicationAutostart(bool enable)
{
    Autostart::setEnabled(enable);
}

void SyncManager::saveBalloonHidden(bool hidden)
{
    optionsGlue->saveBalloonHidden(hidden);
}

void SyncManager::onTrayOptions()
{
    onOptions();
}

void SyncManager::onOptions()
{
    // The dialog is built on the first call and reused afterwards, since accepting or rejecting
    // only hides it. Connecting and attaching therefore belong in the creation branch; repeated on
    // each opening, they would make one accept run its slot several times.
    if (optionsDialog) {
        optionsDialog->activateWindow();
        optionsDialog->raise();
    } else {
        optionsDialog = new Options(&api, filetypeRatio, applicationFolder, this);
        connect(optionsDialog, &QDialog::accepted, this, &SyncManager::onOptionsWindowAccepted);
        connect(optionsDialog, &QDialog::rejected, this, &SyncManager::onOptionsWindowRejected);
        optionsGlue->attach(optionsDialog);
    }
    optionsDialog->setUsage(driveQuotaBytes, driveFreeBytes, driveUsedBytes, deviceCount);
    // Filled on each opening, not just the first, because a reused dialog still holds whatever was
    // left in it when it was hidden.
    optionsGlue->fill();
    if (configurationManager)
        configurationManager->executeUpdateDeviceList(false, QString(), QString());
    optionsDialog->show();
}

void SyncManager::onOptionsWindowAccepted()
{
    // Storing comes first, so that checkSyncMode() runs after the accepted values have been handed
    // over.
    optionsGlue->storeAccepted();
    checkSyncMode();
    if (optionsDialog)
        optionsDialog->hide();
}

void SyncManager::onOptionsWindowRejected()
{
    // Nothing is stored on this path; the next onOptions() fills the dialog again before showing
    // it.
    if (optionsDialog)
        optionsDialog->hide();
}

void SyncManager::onOpenWebsite()
{
    qDebug() << "openingWeb: " << webOpening;
    // One opening at a time: further calls are dropped until the link object is destroyed.
    if (webOpening)
        return;
    webOpening = true;
    // The views' one sign-on link: a time-out, percent-encoded values and no
    // token in the log; without a token the page opens signed out.
    const QString language = webSiteLanguage().isEmpty() ? QStringLiteral("en") : webSiteLanguage();
    SignOnLink* link = SignOnLink::open(&api, user.userName(), SignOnLink::FrontPage, QString(),
                                        SignOnLink::DefaultTimeoutMs, language);
    // The flag is reset only here, so the link must be deleted whether it succeeds or fails.
    // Passing this as context drops the connection if the window goes first.
    connect(link, &QObject::destroyed, this, [this]() { webOpening = false; });
}

void SyncManager::onBuyStorage()
{
    QDesktopServices::openUrl(WebLinks::page(api.webSiteRoot(), webSiteLanguage(), WebLinks::BuyStorage));
}

void SyncManager::onHelp()
{
    QDesktopServices::openUrl(WebLinks::page(api.webSiteRoot(), webSiteLanguage(), WebLinks::Help));
}

void SyncManager::onAbout()
{
    HelpDialog about(0, QString(), QString(), QString(), this);
    // Set before exec(), which would otherwise make the dialog block the whole application instead
    // of this window.
    about.setWindowModality(Qt::WindowModal);
    about.exec();
}

void SyncManager::onPasswordRecover()
{
    // Both password pages take their site from WebLinks, not from api.webSiteRoot() as the shop
    // and help pages do, and pass no language.
    QDesktopServices::openUrl(WebLinks::passwordRecovery(WebLinks::passwordRecoverySite()));
}

void SyncManager::onForgotPassword()
{
    QDesktopServices::openUrl(WebLinks::forgotPassword(WebLinks::passwordRecoverySite()));
}
