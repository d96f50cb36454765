// What the window shows of the folders it lists but does not sync: every
// place that shows a state reads their standings here, and the bar and the
// balloons name each such folder while, and only while, its cause lasts.
#include "gui/mainwindow/syncmanager.h"

#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "records/syncfolder/syncfolder.h"

#include <QLabel>
#include <QTimer>

namespace {

// How often the standings are read again while one is named.
const int kStandingLookMs = 2000;

} // namespace

void SyncManager::updateFolderSummary()
{
    const QList<SyncFolder*> folders = user.folders();
    const QList<FolderStandings::Notice> notices = FolderStandings::of(folders);
    QSet<QString> notSynced;
    for (const FolderStandings::Notice& notice : notices)
        notSynced.insert(notice.folderPath);
    int active = 0;
    int inactive = 0;
    for (const SyncFolder* folder : folders) {
        if (notSynced.contains(folder->localPath()))
            continue;
        ++(folder->isInactivated() ? inactive : active);
    }
    if (statusBar) {
        statusBar->setActiveFolders(active);
        statusBar->setInactiveFolders(inactive);
        statusBar->setNotSyncedFolders(notices.size());
    }
    if (homeController) {
        homeController->setNotSyncedFolders(notices.size());
        homeController->refresh();
    }
    showStandingNotices(notices);
}

void SyncManager::showStandingNotices(const QList<FolderStandings::Notice>& notices)
{
    QSet<QString> current;
    for (const FolderStandings::Notice& notice : notices)
        current.insert(notice.text);
    // A cause that went and came back is news again.
    closedNotices &= current;
    balloonNotices &= current;

    const bool barShown = !ui->popMessageWidget2->isHidden();
    const QString shown = ui->lblPopMessageRecieved->text();
    bool shownIsStanding = false;
    for (const QString& text : qAsConst(standingNotices))
        shownIsStanding = shownIsStanding || (barShown && text == shown);

    QHash<QString, QString> named;
    QString fresh;
    for (const FolderStandings::Notice& notice : notices) {
        if (closedNotices.contains(notice.text))
            continue;
        named.insert(notice.folderPath, notice.text);
        if (standingNotices.value(notice.folderPath) != notice.text && fresh.isEmpty())
            fresh = notice.text;
        // With the window hidden the bar is seen by no one: a balloon tells
        // it, once.
        if (!isVisible() && notificationManager && !balloonNotices.contains(notice.text)) {
            balloonNotices.insert(notice.text);
            notificationManager->tellProblem(notice.title, notice.text);
        }
    }
    standingNotices = named;
    if (!fresh.isEmpty())
        showPopMessage(fresh);
    else if (shownIsStanding && !current.contains(shown))
        onHidePopMessage();

    if (!standingTimer) {
        standingTimer = new QTimer(this);
        standingTimer->setInterval(kStandingLookMs);
        connect(standingTimer, &QTimer::timeout, this, [this]() {
            if (signedIn)
                updateFolderSummary();
        });
    }
    if (notices.isEmpty())
        standingTimer->stop();
    else if (!standingTimer->isActive())
        standingTimer->start();
}

void SyncManager::forgetStandings()
{
    standingNotices.clear();
    closedNotices.clear();
    balloonNotices.clear();
    if (standingTimer)
        standingTimer->stop();
}
