// The options dialog, the start-at-login entry and the web pages the window
// opens.
#include "gui/mainwindow/syncmanager.h"
#include "gui/widgets/linkopener.h"

#include "gui/mainwindow/appheader.h"
#include "foundation/autostart.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/dialogs/helpdialog.h"
#include "device/configurationmanager.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/optionsglue.h"
#include "gui/tabs/signonlink.h"
#include "gui/mainwindow/weblinks.h"

#include <QDebug>
#include <QPushButton>
#include <QToolButton>

// Keeps one options dialog for the window's lifetime, switches the start at login, opens web pages
// and re-applies the texts and type sizes that depend on the language. The dialog is built on
// first use and only hidden afterwards, on accept as on reject, so a later opening reuses it. Its
// values pass through optionsGlue, which fills the fields before the dialog is shown and stores
// them on accept. The shop, help and sign-on pages take their language from webSiteLanguage().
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

// Also serves the tray entry. optionsGlue is used without a check, so setupReactions must have run
// before; fill() comes after attach(), which gives it the dialog to work on.
void SyncManager::onOptions()
{
    if (optionsDialog) {
        optionsDialog->activateWindow();
        optionsDialog->raise();
    } else {
        // The signals are connected in this branch only: doing it at each opening would run the
        // accepted and rejected slots several times for one click.
        optionsDialog = new Options(&api, filetypeRatio, applicationFolder, this);
        connect(optionsDialog, &QDialog::accepted, this, &SyncManager::onOptionsWindowAccepted);
        connect(optionsDialog, &QDialog::rejected, this, &SyncManager::onOptionsWindowRejected);
        optionsGlue->attach(optionsDialog);
    }
    // These are the figures last stored by updateSpaceLeftProgress, so the dialog has numbers at
    // once, without waiting for a request.
    optionsDialog->setUsage(driveQuotaBytes, driveFreeBytes, driveUsedBytes, deviceCount);
    optionsGlue->fill();
    // The dialog counts the devices itself; the window's own listing of the
    // device documents passes on what it finds as well (onFolderDeviceList).
    optionsDialog->requestDeviceCount();
    if (configurationManager)
        configurationManager->executeUpdateDeviceList(false, QString(), QString());
    optionsDialog->show();
}

void SyncManager::onOptionsWindowAccepted()
{
    // The values are stored before the home page is refreshed, so the refresh comes after the new
    // settings are in place.
    optionsGlue->storeAccepted();
    checkSyncMode();
    if (optionsDialog)
        optionsDialog->hide();
}

void SyncManager::onOptionsWindowRejected()
{
    if (optionsDialog)
        optionsDialog->hide();
}

// Allows one sign-on at a time: webOpening is set before the link starts, and further clicks
// return early until that link object is gone.
void SyncManager::onOpenWebsite()
{
    qDebug() << "openingWeb: " << webOpening;
    if (webOpening)
        return;
    webOpening = true;
    // The views' one sign-on link: a time-out, percent-encoded values and no
    // token in the log; without a token the page opens signed out.
    const QString language = webSiteLanguage().isEmpty() ? QStringLiteral("en") : webSiteLanguage();
    // An empty language setting becomes "en"; a stored "de" is passed on as it is.
    SignOnLink* link = SignOnLink::open(&api, user.userName(), SignOnLink::FrontPage, QString(),
                                        SignOnLink::DefaultTimeoutMs, language);
    // The flag is cleared by the link's destruction, whatever its outcome was. With the window as
    // context the lambda is dropped if the window goes first.
    connect(link, &QObject::destroyed, this, [this]() { webOpening = false; });
}

void SyncManager::onBuyStorage()
{
    LinkOpener::open(WebLinks::page(api.webSiteRoot(), webSiteLanguage(), WebLinks::BuyStorage), this);
}

void SyncManager::onHelp()
{
    LinkOpener::open(WebLinks::page(api.webSiteRoot(), webSiteLanguage(), WebLinks::Help), this);
}

void SyncManager::onAbout()
{
    // The box lives on the stack, and exec() returns only once it is closed, so nothing has to be
    // deleted.
    HelpDialog about(0, QString(), QString(), QString(), this);
    about.setWindowModality(Qt::WindowModal);
    about.exec();
}

void SyncManager::onPasswordRecover()
{
    LinkOpener::open(WebLinks::passwordRecovery(WebLinks::passwordRecoverySite()), this);
}

void SyncManager::onForgotPassword()
{
    LinkOpener::open(WebLinks::forgotPassword(WebLinks::passwordRecoverySite()), this);
}

void SyncManager::applyLanguageLooks()
{
    // The large home buttons get smaller type in longer languages.
    const OptionsGlue::HomeButtonSizes sizes = OptionsGlue::homeButtonSizes(currentLanguage);
    // Changes a copy of the button's own font, so family and weight stay and only the pixel size
    // differs. A null button is skipped.
    auto pixelSize = [](QWidget* button, int size) {
        if (!button)
            return;
        QFont font = button->font();
        font.setPixelSize(size);
        button->setFont(font);
    };
    pixelSize(ui->btnSyncNow, sizes.syncNow);
    pixelSize(ui->btnPauseSync, sizes.pause);
    pixelSize(ui->btnResumeSync, sizes.resume);
    if (filetypeRatio)
        filetypeRatio->retranslate();
    ui->btnCompName->setText(tr("for computer %1").arg(shownDeviceName(user.deviceName())));
    if (appHeader)
        appHeader->retranslate();
    if (configurationManager)
        configurationManager->executeUpdateDeviceList(false, QString(), QString());
    if (statusBar)
        statusBar->updateSummary();
    if (followButton) {
        followButton->setText(tr("Follow"));
        // A new text does not by itself resize a button that no layout manages, and its width
        // differs between languages.
        followButton->adjustSize();
    }
    if (addFolderButton) {
        addFolderButton->setText(tr("Add folder"));
        addFolderButton->adjustSize();
    }
    if (helpButton)
        helpButton->setToolTip(tr("Open Help Page"));
    // The "%1 of %2" text in the header is translated inside this call; without it the quota would
    // stay in the former language.
    updateSpaceLeftProgress();
}
