/*
 * Drives the home page: turns button clicks into engine commands or signals, and shows the run
 * state in buttons, status text, picture and tray tooltip. The state lives outside this object,
 * behind the globalStates and launchStates pointers, and is read afresh on each refresh. Pause and
 * resume write the new state through setRunState, but only after the engine has accepted the
 * command; starting a sync merely emits executeSyncNow. The widgets are looked up by object name
 * in the parent, and a missing one is skipped.
 */
#include "gui/tabs/tabcontrollerhome.h"

#include "api/quorvelunthreaded.h"
#include "gui/mainwindow/folderstandings.h"
#include "gui/mainwindow/runstatelook.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/tabs/synccommands.h"
#include "records/user/user.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace {

template <typename T>
T* find(QObject* parent, const char* name)
{
    // findChild searches the whole tree below parent and gives null for an unknown name or another
    // widget type, so a renamed widget goes quiet instead of failing the build.
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Enabling is the default on purpose: it also revives a button that updateButtons greyed out while
// offline.
void show(QWidget* widget, bool visible, bool enabled = true)
{
    if (!widget)
        return;
    widget->setVisible(visible);
    widget->setEnabled(enabled);
}

void enable(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

// The sync, pause and resume buttons by run state; the abort button is only
// enabled in states 1 and 2. States not listed leave the buttons alone.
struct ButtonRow {
    Utility::GlobalStates state;
    bool syncNow;
    bool pause;
    bool resume;
};
// No row shows more than one of the three buttons, and signed out shows none. StateOffline has no
// row because updateButtons deals with it before the search.
const ButtonRow kButtonRows[] = {
    {Utility::StateSignedOut, false, false, false},
    {Utility::StateSyncing, false, true, false},
    {Utility::StatePaused, false, false, true},
    {Utility::StateIdle, true, false, false},
};

} // namespace

// The widgets under parent must exist before this runs, since they are looked up once, here. The
// two state pointers are kept, not copied, so what they point to has to outlive this tab.
TabControllerHome::TabControllerHome(User* user, QuorvelUnthreaded* client,
                                     SyncController* syncController, QSystemTrayIcon* trayIcon,
                                     FolderModelSync* model, Utility::GlobalStates* globalStates,
                                     Utility::GlobalLaunchStates* launchStates, QObject* parent)
    : TabController(user, client, syncController, parent)
    , trayIcon(trayIcon)
    , btnSyncNow(find<QPushButton>(parent, "btnSyncNow"))
    , btnPauseSync(find<QPushButton>(parent, "btnPauseSync"))
    , btnResumeSync(find<QPushButton>(parent, "btnResumeSync"))
    , btnOpenQuorvel(find<QToolButton>(parent, "btnOpenQuorvel"))
    , btnAddFolder(find<QToolButton>(parent, "btnAddFolder"))
    , btnFollowWebShare(find<QToolButton>(parent, "btnFollowWebShare"))
    , btnShareFolder(find<QToolButton>(parent, "btnShareFolder"))
    , btnViewSyncFolders(find<QToolButton>(parent, "btnViewSyncFolders"))
    , btnOnlineHelp(find<QToolButton>(parent, "btnOnlineHelp"))
    , btnCompName(find<QToolButton>(parent, "btnCompName"))
    , btnAbortSync(find<QToolButton>(parent, "btnAbortSync"))
    , syncTextLabel(find<QLabel>(parent, "syncTextLabel"))
    , syncIconStatus(find<QLabel>(parent, "syncIconStatus"))
    , globalStates(globalStates)
    , launchStates(launchStates)
{
    // The parameter hides the member of the same name. The adding of folders inherited from the
    // base works on this model, and does nothing when it is null.
    this->model = model;
    qDebug() << "State: " << (globalStates ? int(*globalStates) : -1);
    setupConnections();
}

void TabControllerHome::setupConnections()
{
    if (btnSyncNow)
        connect(btnSyncNow, &QPushButton::clicked, this, &TabControllerHome::onSyncNow);
    if (btnPauseSync)
        connect(btnPauseSync, &QPushButton::clicked, this, &TabControllerHome::onPause);
    if (btnResumeSync)
        connect(btnResumeSync, &QPushButton::clicked, this, &TabControllerHome::onResume);
    // The window stops the engine and then tells the user: its box must not
    // stand between the click and the stop.
    if (btnAbortSync)
        connect(btnAbortSync, &QToolButton::clicked, this, &TabControllerHome::stopNow);
    if (btnOpenQuorvel)
        connect(btnOpenQuorvel, &QToolButton::clicked, this,
                &TabControllerHome::onBtnOpenQuorvelFolder);
    // The overload without arguments drops the checked flag of clicked and leads to the directory
    // chooser.
    if (btnAddFolder)
        connect(btnAddFolder, &QToolButton::clicked, this,
                qOverload<>(&TabController::onAddSyncFolder));
    if (btnFollowWebShare)
        connect(btnFollowWebShare, &QToolButton::clicked, this,
                &TabControllerHome::onBtnFollowWebshare);
    if (btnViewSyncFolders)
        connect(btnViewSyncFolders, &QToolButton::clicked, this,
                &TabControllerHome::onBtnViewSyncFolders);
    if (btnOnlineHelp)
        connect(btnOnlineHelp, &QToolButton::clicked, this, &TabControllerHome::onBtnOnlineHelp);
    if (btnCompName)
        connect(btnCompName, &QToolButton::clicked, this, &TabControllerHome::onBtnDeviceName);
}

// Both overrides are empty but needed: the base declares them pure virtual, and this tab has no
// view with tiles to act on.
void TabControllerHome::showContextMenu(SyncFolder* folder)
{
    Q_UNUSED(folder);
}

void TabControllerHome::openInBrowser(SyncFolder* folder)
{
    Q_UNUSED(folder);
}

QString TabControllerHome::helpPage(const QString& webSiteRoot)
{
    QString root = webSiteRoot;
    // One trailing slash is taken off so that the joined path has no double one: "root/" and
    // "root" both give "root/sync/help".
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/sync/help");
}

void TabControllerHome::onSyncNow()
{
    // The signal goes out only when the command reports a start, so a refused start leaves the
    // window's launch state untouched by this call.
    if (commands->startSync())
        emit executeSyncNow(Utility::LaunchRun);
}

void TabControllerHome::onScheduledSync()
{
    if (commands->startScheduledSync())
        emit executeSyncNow(Utility::LaunchRun);
}

void TabControllerHome::onStartPrepareSync()
{
    // Announces LaunchPreparingHotsync rather than LaunchRun, the launch state for which
    // updateStatusText has its own indexing text.
    if (commands->startIndexFolders())
        emit executeSyncNow(Utility::LaunchPreparingHotsync);
    else
        qDebug() << "IndexFolders, not started!";
}

void TabControllerHome::setRunState(Utility::GlobalStates state)
{
    // Written before the signal and the refresh, because refresh reads the state back through this
    // pointer and would otherwise draw the old one.
    if (globalStates)
        *globalStates = state;
    emit trayStateChanged(state);
    refresh();
}

void TabControllerHome::onPause()
{
    if (!globalStates || *globalStates == Utility::StateIdle)
        return;
    // While paused the same slot acts as a toggle and resumes, so a caller need not know which of
    // the two applies.
    if (*globalStates == Utility::StatePaused) {
        onResume();
        return;
    }
    if (commands->Pause())
        setRunState(Utility::StatePaused);
}

void TabControllerHome::onResume()
{
    // Checked here as well as in onPause, since the resume button calls this slot directly.
    if (!globalStates || *globalStates != Utility::StatePaused)
        return;
    // The launch state is left alone, so a paused indexing run reads "Preparing hotsync" again
    // after resuming, as long as launchStates still says so.
    if (commands->Resume())
        setRunState(Utility::StateSyncing);
}

void TabControllerHome::onBtnOpenQuorvelFolder()
{
    if (user)
        openLocalFolder(user->quorvelFolderPath());
}

void TabControllerHome::onBtnAddSyncFolder()
{
    // An empty path makes the base open the directory chooser.
    onAddSyncFolder(QString());
}

void TabControllerHome::onBtnFollowWebshare()
{
    emit followWebshare();
}

void TabControllerHome::onBtnViewSyncFolders()
{
    emit switchTab(1);
}

void TabControllerHome::onBtnOnlineHelp()
{
    if (client)
        openWebPage(helpPage(client->webSiteRoot()));
}

void TabControllerHome::onBtnDeviceName()
{
    emit changeDeviceName();
}

void TabControllerHome::setNotSyncedFolders(int count)
{
    // Only stored; text, tooltip and picture follow at the next refresh.
    notSyncedFolders = count;
}

void TabControllerHome::refresh()
{
    updateButtons();
    updateStatusText();
    updateStatusIcon();
}

void TabControllerHome::updateButtons()
{
    if (!globalStates)
        return;
    const Utility::GlobalStates state = *globalStates;
    if (state == Utility::StateOffline) {
        // Offline greys the buttons but leaves their visibility alone, so the one shown before the
        // connection went stays in place until a state with a row arrives.
        enable(btnSyncNow, false);
        enable(btnPauseSync, false);
        enable(btnResumeSync, false);
        return;
    }
    for (const ButtonRow& row : kButtonRows) {
        if (row.state != state)
            continue;
        // For StatePaused, say, the row hides sync and pause and shows resume, enabled again.
        show(btnSyncNow, row.syncNow);
        show(btnPauseSync, row.pause);
        show(btnResumeSync, row.resume);
        if (state == Utility::StateSyncing || state == Utility::StatePaused)
            enable(btnAbortSync, true);
        return;
    }
}

void TabControllerHome::updateStatusText()
{
    if (!globalStates)
        return;
    const QString organisation = QCoreApplication::organizationName();
    const Utility::GlobalStates state = *globalStates;
    // Without a launch pointer a running sync falls through to the plain "Sync in progress".
    const int launch = launchStates ? int(*launchStates) : int(Utility::LaunchNone);
    QString text;
    QString tooltip;
    // Stays true in the syncing and paused branches. It decides below which of two buttons is
    // seen: abort while busy, the device name otherwise.
    bool busy = true;
    // The order of the branches matters: the two special launches come before plain syncing, and
    // the count of unsynced folders is reached only after the running, paused and offline states.
    // With 3 such folders during a run the text is still "Sync in progress"; once idle it speaks
    // of the 3.
    if (state == Utility::StateSyncing && launch == Utility::LaunchHotsync) {
        text = tr("Hotsync in progress");
        tooltip = tr("%1\nSyncing").arg(organisation);
    } else if (state == Utility::StateSyncing && launch == Utility::LaunchPreparingHotsync) {
        text = tr("Preparing hotsync");
        tooltip = tr("%1\nIndexing...").arg(organisation);
    } else if (state == Utility::StateSyncing) {
        text = tr("Sync in progress");
        tooltip = tr("%1\nSyncing").arg(organisation);
    } else if (state == Utility::StatePaused) {
        // The tooltip of the run before the pause ("Indexing...") would say
        // that work goes on.
        text = tr("Sync paused");
        tooltip = tr("%1\nPaused").arg(organisation);
    } else if (state == Utility::StateOffline) {
        // Nothing is protected or up to date while the service is out of
        // reach: the page says what is going on instead.
        text = tr("Offline, reconnecting...");
        tooltip = tr("%1\n(Connecting...)").arg(organisation);
        busy = false;
    } else if (notSyncedFolders > 0) {
        // A folder held, whose share ended or that cannot be written into
        // is not protected: the page and the tray say how many there are.
        text = FolderStandings::homeText(notSyncedFolders);
        tooltip = organisation + QLatin1Char('\n') + FolderStandings::trayText(notSyncedFolders);
        busy = false;
    } else {
        text = tr("All files protected");
        tooltip = tr("%1\n(Connected)").arg(organisation);
        busy = false;
    }
    if (syncTextLabel)
        syncTextLabel->setText(text);
    if (btnCompName)
        btnCompName->setVisible(!busy);
    if (btnAbortSync)
        btnAbortSync->setVisible(busy);
    if (trayIcon && !tooltip.isEmpty())
        trayIcon->setToolTip(tooltip);
}

void TabControllerHome::updateStatusIcon()
{
    if (!syncIconStatus || !globalStates)
        return;
    // Each state its own picture: a run in progress no longer shows the
    // exclamation mark of a problem.
    const bool notSynced = *globalStates == Utility::StateIdle && notSyncedFolders > 0;
    // The unsynced picture replaces only the idle one, so a run, a pause or an outage keeps its
    // own picture whatever the count.
    syncIconStatus->setPixmap(Utility::cachedPixmap(notSynced ? RunStateLook::notSyncedPicture()
                                                              : RunStateLook::homePicture(*globalStates)));
    syncIconStatus->setAlignment(Qt::AlignCenter);
    syncIconStatus->setStyleSheet(QStringLiteral("background: transparent;"));
    // A fixed size keeps the layout from shifting when the picture changes.
    syncIconStatus->setFixedSize(64, 64);
}
