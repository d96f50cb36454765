/*
 * Builds the tray menu once and reshapes it as the run state changes. Most entries are passed on
 * as signals, while those of the help submenu are handled here by opening a page, a folder or a
 * dialog. The constructor leaves the actions without text and the language empty, so
 * retranslateMenu has to run before the menu is readable and helpPageUrl names a language.
 * setState fits the entries and ends in showRunState, which remembers the state so that
 * setMonochrome can redraw the icon alone.
 */
#include "gui/notifications/systemtrayicon.h"
#include "gui/widgets/linkopener.h"

#include "gui/dialogs/helpdialog.h"
#include "foundation/logging.h"
#include "gui/mainwindow/runstatelook.h"
#include "foundation/utils/constants.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUrl>

namespace {
const QString forumPage = QStringLiteral("https://forum.quorvel.example/viewforum.php?id=8");
} // namespace

SystemTrayIcon::SystemTrayIcon(QObject* parent) : QSystemTrayIcon(parent)
{
    // The menu has no parent, because a tray icon is no widget, and setContextMenu does not take
    // ownership, so the destructor deletes it.
    trayMenu = new QMenu();
    showAction = entry(trayMenu, &SystemTrayIcon::trayShow);
    openFolderAction = entry(trayMenu, &SystemTrayIcon::trayOpenQuorvelFolder);
    openWebAction = entry(trayMenu, &SystemTrayIcon::trayOpenWebsite);
    syncNowAction = entry(trayMenu, &SystemTrayIcon::traySyncNow);
    pauseAction = entry(trayMenu, &SystemTrayIcon::trayPause);
    resumeAction = entry(trayMenu, &SystemTrayIcon::trayResume);
    addFolderAction = entry(trayMenu, &SystemTrayIcon::trayAddFolder);
    viewSyncAction = entry(trayMenu, &SystemTrayIcon::trayViewSync);
    shareFolderAction = entry(trayMenu, &SystemTrayIcon::trayShareFolder);
    followAction = entry(trayMenu, &SystemTrayIcon::trayFollowWebshare);
    optionsAction = entry(trayMenu, &SystemTrayIcon::trayOptions);
    buyStorageAction = entry(trayMenu, &SystemTrayIcon::trayBuyStorage);
    exitAction = entry(trayMenu, &SystemTrayIcon::trayExit);
    // NoRole keeps macOS from moving these entries into the application menu on account of their
    // text.
    optionsAction->setMenuRole(QAction::NoRole);
    exitAction->setMenuRole(QAction::NoRole);

    helpMenu = new QMenu(trayMenu);
    helpAction = new QAction(helpMenu);
    forumAction = new QAction(helpMenu);
    logsAction = new QAction(helpMenu);
    aboutAction = new QAction(helpMenu);
    connect(helpAction, &QAction::triggered, this, &SystemTrayIcon::onTrayHelp);
    connect(forumAction, &QAction::triggered, this, &SystemTrayIcon::onTraySupportForum);
    connect(logsAction, &QAction::triggered, this, &SystemTrayIcon::onTrayViewLogs);
    connect(aboutAction, &QAction::triggered, this, &SystemTrayIcon::onTrayAbout);
    helpMenu->addActions({helpAction, forumAction, logsAction, aboutAction});

    trayMenu->addActions({showAction, openFolderAction, openWebAction});
    trayMenu->addSeparator();
    trayMenu->addActions({addFolderAction, viewSyncAction});
    trayMenu->addSeparator();
    trayMenu->addActions({shareFolderAction, followAction});
    trayMenu->addSeparator();
    trayMenu->addActions({optionsAction, buyStorageAction});
    trayMenu->addSeparator();
    trayMenu->addMenu(helpMenu);
    trayMenu->addSeparator();
    trayMenu->addAction(exitAction);

    // Needs the filled menu, since Sync Now is inserted before addFolderAction, which must already
    // be in place.
    setState(0);
    setContextMenu(trayMenu);
}

SystemTrayIcon::~SystemTrayIcon()
{
    // Takes the submenu and the actions along as children, including the sync actions that are not
    // in the menu at the moment.
    delete trayMenu;
}

// The parent only owns the action, which appears in the menu once addActions or insertAction
// places it.
QAction* SystemTrayIcon::entry(QMenu* parent, void (SystemTrayIcon::*signal)())
{
    auto* action = new QAction(parent);
    connect(action, &QAction::triggered, this, signal);
    return action;
}

void SystemTrayIcon::retranslateMenu(int state, const QString& language)
{
    setToolTip((state != 0 ? tr("%1\n(Connected)") : tr("%1\n(Not logged in)")).arg(QV_ORGANISATION_NAME));
    currentLanguage = language;
    showAction->setText(tr("Open Quorvel Sync"));
    openFolderAction->setText(tr("Open Quorvel Blue Folder"));
    openWebAction->setText(tr("Open Quorvel Web Access"));
    syncNowAction->setText(tr("Sync Now"));
    pauseAction->setText(tr("Pause"));
    pauseAction->setStatusTip(tr("Pause Sync"));
    resumeAction->setText(tr("Resume"));
    resumeAction->setStatusTip(tr("Resume Sync"));
    addFolderAction->setText(tr("Add Folder"));
    addFolderAction->setStatusTip(tr("Add folder to sync with Quorvel"));
    viewSyncAction->setText(tr("View Sync Folders"));
    shareFolderAction->setText(tr("Share Folder..."));
    followAction->setText(tr("Follow WebShare"));
    optionsAction->setText(tr("Settings"));
    buyStorageAction->setText(tr("Add More Storage"));
    helpMenu->setTitle(tr("Help"));
    helpAction->setText(tr("Documentation"));
    forumAction->setText(tr("Support Forum"));
    logsAction->setText(tr("View Log Files"));
    aboutAction->setText(tr("About"));
    exitAction->setText(tr("Exit"));
}

void SystemTrayIcon::showEntry(QAction* action, const QList<QAction*>& before)
{
    // Inserting an action that is already present would move it, so it is left alone. A new one
    // lands directly above Add Folder.
    if (!before.contains(action))
        trayMenu->insertAction(addFolderAction, action);
}

void SystemTrayIcon::hideEntry(QAction* action, const QList<QAction*>& before)
{
    // removeAction does not delete the action, so it can be inserted again later.
    if (before.contains(action))
        trayMenu->removeAction(action);
}

void SystemTrayIcon::setState(int state)
{
    // One snapshot serves the whole call, as each sync action is shown or hidden at most once in
    // it.
    const QList<QAction*> before = trayMenu->actions();
    const QList<QAction*> mainEntries = {addFolderAction, viewSyncAction, shareFolderAction,
                                         followAction, optionsAction, buyStorageAction};
    auto enableMain = [&](bool on) {
        for (QAction* action : mainEntries)
            action->setEnabled(on);
    };
    switch (state) {
    case 0:
    case 4:
        // Both states show the same entries, but only state 4 enables them.
        enableMain(state == 4);
        syncNowAction->setEnabled(state == 4);
        hideEntry(pauseAction, before);
        hideEntry(resumeAction, before);
        showEntry(syncNowAction, before);
        break;
    case 1:
        enableMain(true);
        pauseAction->setEnabled(true);
        hideEntry(syncNowAction, before);
        showEntry(pauseAction, before);
        hideEntry(resumeAction, before);
        break;
    case 2:
        enableMain(true);
        resumeAction->setEnabled(true);
        hideEntry(syncNowAction, before);
        showEntry(resumeAction, before);
        hideEntry(pauseAction, before);
        break;
    case 3:
        // The entry shown before stays in place, greyed out: going from 1 to 3 leaves Pause
        // visible but disabled, and a return to 1 enables it again. The main entries keep their
        // condition.
        for (QAction* action : {syncNowAction, pauseAction, resumeAction})
            action->setEnabled(false);
        break;
    default:
        // An unknown number leaves the menu, the icon and shownState as they were.
        return;
    }
    showRunState(state);
}

void SystemTrayIcon::showRunState(int state)
{
    shownState = state;
    setIcon(QIcon(RunStateLook::trayIcon(Utility::GlobalStates(state), monochrome)));
}

void SystemTrayIcon::setMonochrome(bool on)
{
    monochrome = on;
    showRunState(shownState);
}

void SystemTrayIcon::setExitEnabled(bool enabled)
{
    exitAction->setEnabled(enabled);
}

QString SystemTrayIcon::helpPageUrl() const
{
    // For the language "de" this appends de/sync/help to the root, so the root has to bring its
    // own closing slash.
    return QV_WEB_ROOT + currentLanguage + QStringLiteral("/sync/help");
}

void SystemTrayIcon::onTrayHelp()
{
    LinkOpener::open(QUrl(helpPageUrl()), nullptr);
}

void SystemTrayIcon::onTraySupportForum()
{
    LinkOpener::open(QUrl(forumPage), nullptr);
}

void SystemTrayIcon::onTrayViewLogs()
{
    LinkOpener::openFolder(logFolderPath(), nullptr);
}

void SystemTrayIcon::onTrayAbout()
{
    HelpDialog dialog(HelpDialog::AboutMode, QString(), QString(), QString(), nullptr);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}
