// The sign-in page: the automatic sign-in at start, the request from the
// fields, its failures and retries, and cancelling.
#include "gui/mainwindow/syncmanager.h"

#include "gui/notifications/systemtrayicon.h"
#include "gui/mainwindow/syncmanagerform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QToolButton>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

QString cleanUserName(const QString& typed)
{
    return typed.toLower().simplified();
}

struct LoginErrorText {
    const char* code;
    const char* text;
};

// What a refused sign-in shows, by the error code of the failure. A wrong
// password comes back as the challenge being refused (401) or as 403.
const LoginErrorText loginErrorTexts[] = {
    {"401", QT_TRANSLATE_NOOP("SyncManager", "The username or password is incorrect.\nPlease try again.")},
    {"403", QT_TRANSLATE_NOOP("SyncManager", "The username or password is incorrect.\nPlease try again.")},
    {"301", QT_TRANSLATE_NOOP("SyncManager", "Problem connecting to the Quorvel service,\nWe apologize for the inconvenience.\nPlease try again later...")},
    {"502", QT_TRANSLATE_NOOP("SyncManager", "Problem connecting to the Quorvel service,\nWe apologize for the inconvenience.\nPlease try again later...")},
    {"DBF", QT_TRANSLATE_NOOP("SyncManager", "Problems connecting to database,\nplease try again")},
};

QString loginErrorText(const QString& code)
{
    for (const LoginErrorText& entry : loginErrorTexts) {
        if (code == QLatin1String(entry.code))
            return QCoreApplication::translate("SyncManager", entry.text);
    }
    return QCoreApplication::translate("SyncManager", "Please try again.");
}

} // namespace

void SyncManager::initiateSettings()
{
    if (settingsInitiated)
        return;
    settingsInitiated = true;
    checkForQuorvelSyncUpdate();
    if (checkUserAutomaticLogin() && !signedIn) {
        ui->chbHideAfterLogin->setChecked(true);
        setLoginFieldsEnabled(false);
        setLoginRole(true);
        onConnectionStatusChange(1);
    } else if (!signedIn) {
        onTrayShow();
        resetLoginPage();
        showLoginPage();
    }
}

bool SyncManager::checkUserAutomaticLogin()
{
    const QVariant stored = settings.value(QStringLiteral("startup/me"));
    if (!stored.isValid()) {
        settings.setValue(QStringLiteral("startup/me"), QString());
        settings.sync();
        return false;
    }
    const QString name = cleanUserName(stored.toString());
    ui->txtUser->setText(name);
    user.setUserName(name);
    if (name.isEmpty())
        return false;
    const QString digest = digestCache.contains(name) ? digestCache.value(name)
                                                      : passwordStore.lookupPassword(name);
    // The digest stands for the password but is not one: it stays out of
    // the password field, where a press on Login would digest it again.
    ui->txtPass->clear();
    user.setPasswordDigest(digest);
    if (digest.isEmpty())
        return false;
    if (sessionLock.isUserSessionLocked(name)) {
        ui->lblLoginStatus->setText(tr("Failed to log in. Already logged in to this account with another instance of %1.")
                                        .arg(QCoreApplication::organizationName()));
        return false;
    }
    sessionLock.lockUserSession(name, true);
    loginRequest = api.login(name, digest, QString());
    return true;
}

void SyncManager::onEditingFinished()
{
    // A known user name does not fill in the password: the stored digest is
    // no password, and signing in from the fields digests what was typed.
}

void SyncManager::onConnectionStatusChange(int status)
{
    switch (status) {
    case 1:
        ui->btnLogin->setEnabled(true);
        ui->lblLoginStatus->setText(tr("Connecting..."));
        ui->lblLoginInfo->clear();
        ui->lblLoginError->clear();
        break;
    case 2:
        onLoginSuccess();
        break;
    case 0:
        ui->lblLoginStatus->setText(tr("Sign in with your account"));
        setCurrentPage(PageLogin);
        onTrayShow();
        break;
    default:
        break;
    }
}

void SyncManager::onLoginRequest()
{
    const QString userName = cleanUserName(ui->txtUser->text());
    const QString password = ui->txtPass->text();
    if (userName.isEmpty() || password.isEmpty()) {
        ui->lblLoginStatus->setText(tr("Login Failed."));
        ui->lblLoginError->setText(tr("Missing username or password"));
        onTrayShow();
        return;
    }
    const QString digest = Utility::digestHa1(userName, password);
    if (sessionLock.isUserSessionLocked(userName)) {
        ui->lblLoginStatus->setText(tr("Login Failed."));
        ui->lblLoginError->setText(tr(" Already logged in to this account with another instance of %1.")
                                       .arg(QCoreApplication::organizationName()));
        onTrayShow();
        return;
    }
    cancelLoginRetry();
    sessionLock.lockUserSession(userName, true);
    ui->txtUser->setEnabled(false);
    ui->txtPass->setEnabled(false);
    setLoginRole(true);
    ui->signupLabel->setEnabled(false);
    ui->undersignupLabel->setEnabled(false);
    user.setUserName(userName);
    user.setPasswordDigest(digest);
    settings.setValue(QStringLiteral("startup/me"), userName);
    settings.sync();
    ui->lblLoginStatus->setText(tr("Connecting..."));
    ui->lblLoginError->clear();
    loginRequest = api.login(userName, digest, QString());
}

void SyncManager::onKeyPressedOnLoginScreen(int key)
{
    if (key != Qt::Key_Return || !ui->btnLogin->isEnabled() || currentPage() != PageLogin)
        return;
    onLoginRequest();
    // Only a request that went out keeps Return from sending it twice; a
    // refused one leaves the button for the next attempt.
    if (loginRequest)
        ui->btnLogin->setEnabled(false);
}

void SyncManager::cancelLoginRetry()
{
    if (loginRetryTimer)
        loginRetryTimer->stop();
}

void SyncManager::onLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError)
{
    if (loginRequest)
        loginRequest->deleteLater();
    loginRequest = nullptr;
    globalState = Utility::StateSignedOut;
    signedIn = false;

    // A lost connection or an answer cut short on its way, or a certificate
    // that did not verify (a captive portal, a clock that is off), is tried
    // again while the page says why; the certificate itself is never
    // accepted. The connection decides when both are reported. Only an
    // answer the service gave in full ends the attempt: the user's stored
    // password is not dropped for a hiccup on the way.
    internetConnectionLost = internetConnectionLost || api.answeringPassingFault();
    if (internetConnectionLost || sslError) {
        ui->lblLoginError->setText(internetConnectionLost
                                       ? tr("Login Failed.\nCouldn't connect to server.\nReconnecting...")
                                       : tr("Login Failed.\nThe service's certificate could not be verified.\n"
                                            "Reconnecting..."));
        if (!loginRetryTimer) {
            loginRetryTimer = new QTimer(this);
            loginRetryTimer->setSingleShot(true);
            connect(loginRetryTimer, &QTimer::timeout, this, &SyncManager::onLoginAgainLite);
        }
        loginRetryTimer->start(internetConnectionLost ? loginRetryMs : sslRetryMs);
        return;
    }

    endLoginAttempt();
    ui->lblLoginStatus->setText(tr("Login Failed."));
    ui->lblLoginError->setText(loginErrorText(errorCode));
    showLoginPage();
    onTrayShow();
}

// An attempt is over: the lock goes, the button is "Login" again and the
// fields take a new attempt.
void SyncManager::endLoginAttempt()
{
    sessionLock.lockUserSession(user.userName(), false);
    setLoginRole(false);
    setLoginFieldsEnabled(true);
    ui->txtPass->selectAll();
    ui->txtPass->setFocus();
    if (trayIcon)
        trayIcon->setState(globalState);
}

void SyncManager::onLoginAgainLite()
{
    const QString userName = cleanUserName(ui->txtUser->text());
    ui->lblLoginError->clear();
    sessionLock.lockUserSession(userName, true);
    settings.setValue(QStringLiteral("startup/me"), userName);
    settings.sync();
    loginRequest = api.login(userName, user.passwordDigest(), QString());
}

void SyncManager::onLoginCancel()
{
    cancelLoginRetry();
    if (loginRequest) {
        QuorvelRequest* request = loginRequest;
        loginRequest = nullptr;
        if (request->reply() && request->reply()->isRunning())
            api.abortRequest(request);
    }
    ui->chbHideAfterLogin->setEnabled(false);
    endLoginAttempt();
    ui->lblLoginStatus->setText(tr("Sign in with your account"));
    ui->lblLoginError->clear();
    showLoginPage();
}

void SyncManager::showLoginPage()
{
    setLoginRole(false);
    setCurrentPage(PageLogin);
}
