#ifndef WINDOWSESSION_H
#define WINDOWSESSION_H

// The real main window signed in to the emulator, for the tests that run
// the window and the sync engine together: the window made for the
// emulator, the account's first sign-in on this computer (naming it and
// finishing the wizard), and signing out and in again through the sign-in
// page. Header only.

#include "api/quorvelunthreaded.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "quorvelemulator.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace WindowSession {

// The process's home, data and settings all in `home`, with an empty
// Documents folder and no settings, as on a fresh computer.
inline void useFreshHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    QSettings().clear();
}

// A window talking to the emulator, whose sign-in is tried again quickly.
inline SyncManager* makeWindow(QuorvelEmulator& emu)
{
    auto* window = new SyncManager(true, emu.baseUrl().toString(), nullptr, QString(), QString(), QString(),
                                   QString(), QString(), QString(), QString());
    window->apiClient()->setWebSiteHost(emu.secureWebSiteUrl().authority());
    window->setLoginRetryDelay(200);
    return window;
}

// Types the user name and the password on the sign-in page and presses
// Return, as a user would.
inline void typeSignIn(SyncManager* window, const QString& user, const QString& password)
{
    Ui::SyncManager* ui = window->form();
    ui->txtUser->clear();
    ui->txtPass->clear();
    QTest::keyClicks(ui->txtUser, user);
    QTest::keyClicks(ui->txtPass, password);
    QTest::keyClick(ui->txtPass, Qt::Key_Return);
}

// The wizard of a first sign-in: the computer named "Desk-<user>", then
// finished. True once the main page shows.
inline bool finishWizard(SyncManager* window, const QString& user)
{
    Ui::SyncManager* ui = window->form();
    ui->txtComputerName->setText(QStringLiteral("Desk-%1").arg(user));
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    if (!QTest::qWaitFor([window]() { return window->currentPage() == SyncManager::PageWizardFinished; },
                         20000))
        return false;
    QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
    return QTest::qWaitFor([window]() { return window->currentPage() == SyncManager::PageMain; }, 20000);
}

// The account's first sign-in on this computer, up to the end of the first
// run.
inline bool firstSignIn(SyncManager* window, const QString& user, const QString& password)
{
    typeSignIn(window, user, password);
    return QTest::qWaitFor([window]() { return window->currentPage() == SyncManager::PageNameComputer; },
                           20000)
           && finishWizard(window, user)
           && QTest::qWaitFor([window]() { return window->runState() == Utility::StateIdle; }, 60000);
}

// After a sign-in was typed: up to the main page, naming the computer on
// the way when the database no longer knows it (a database lost or set
// aside).
inline bool reachMainPage(SyncManager* window, const QString& user)
{
    if (!QTest::qWaitFor([window]() {
            return window->currentPage() == SyncManager::PageMain
                || window->currentPage() == SyncManager::PageNameComputer;
        }, 30000))
        return false;
    if (window->currentPage() == SyncManager::PageNameComputer && !finishWizard(window, user))
        return false;
    return QTest::qWaitFor([window]() { return window->currentPage() == SyncManager::PageMain; }, 30000);
}

// A later sign-in, up to the end of its first run.
inline bool signIn(SyncManager* window, const QString& user, const QString& password)
{
    typeSignIn(window, user, password);
    return QTest::qWaitFor([window]() { return window->currentPage() == SyncManager::PageMain; }, 30000)
           && QTest::qWaitFor([window]() { return window->runState() == Utility::StateIdle; }, 90000);
}

// Signs out and waits until the sign-out is through.
inline bool signOut(SyncManager* window)
{
    window->onLogoutNow();
    return QTest::qWaitFor([window]() {
        return window->currentPage() == SyncManager::PageLogin && !window->isLoggingOut();
    }, 30000);
}

} // namespace WindowSession

#endif // WINDOWSESSION_H
