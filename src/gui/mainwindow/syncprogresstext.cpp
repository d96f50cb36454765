#include "gui/mainwindow/syncprogresstext.h"

bool SyncProgressText::isShownIn(Utility::GlobalStates state)
{
    return state == Utility::StateSyncing || state == Utility::StatePaused;
}

QString SyncProgressText::itemName(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.size() <= MaxItemName)
        return name;
    return name.left(20) + QStringLiteral("...") + name.right(9);
}

SyncProgressView SyncProgressText::view(const SyncProgressReport& r, bool paused, bool pausing)
{
    SyncProgressView v;
    v.total = r.totalSyncSize;
    v.done = r.totalCompleted;
    // Once every byte is through, the files still being settled (renames,
    // removals) keep the bar from looking finished.
    if (r.totalFilesRemaining > 1 && r.totalSyncSize == r.totalCompleted) {
        v.total += r.totalFiles;
        v.done += r.totalFiles - r.totalFilesRemaining;
    }
    // While the analysis runs each folder weighs a hundredth of the run.
    double folders = double(r.totalFolderCount);
    double analyzed = double(r.analyzedFolderCount);
    if (r.totalSyncSize > 0) {
        const double k = double(r.totalSyncSize) / 100.0;
        folders *= k;
        analyzed *= k;
    }
    if (folders != analyzed) {
        v.total += qint64(folders);
        v.done += qint64(analyzed);
    }
    v.currentDone = r.currentFilesCompleted;
    v.currentTotal = r.currentFilesTotal;
    v.currentComplete = r.currentFilesCompleted == r.currentFilesTotal;

    const qlonglong analyzedShown = r.analyzedFolderCount == 0 ? 1 : r.analyzedFolderCount;
    const QString name = itemName(r.currentFilePath);
    v.itemText = name.isEmpty() ? tr("Indexing") + QLatin1Char(' ')
                                : name + QStringLiteral(" (") + r.currentTypeStr + QStringLiteral(") ");

    if (paused) {
        v.statusText = tr(" (Paused!)");
    } else if (pausing) {
        v.statusText = tr(" (Pausing...)");
    } else if (r.totalFiles != 0) {
        qlonglong number = r.totalFiles - r.totalFilesRemaining;
        if (r.totalFilesRemaining != 0)
            number += 1;
        // No speed before one was measured: "0 B/s" read as a run that hangs.
        v.statusText = tr("Syncing: ") + v.itemText
                       + (r.syncSpeed < 0 ? tr("%1 of %2").arg(number).arg(r.totalFiles)
                                          : tr("%1 of %2  %3/s")
                                                    .arg(number)
                                                    .arg(r.totalFiles)
                                                    .arg(Utility::readableFileSize(double(r.syncSpeed))));
    } else {
        v.statusText = tr("Indexing: ")
                       + tr("%1 of %2 folders").arg(analyzedShown).arg(r.totalFolderCount);
    }
    v.sizeText = tr("%1 of %2").arg(Utility::readableFileSize(double(r.totalCompleted)),
                                    Utility::readableFileSize(double(r.totalSyncSize)));
    return v;
}

Utility::GlobalLaunchStates SyncProgressText::launchAfter(Utility::GlobalLaunchStates launch,
                                                         const SyncProgressReport& report)
{
    // Indexing of the live folders found work: from here on it is a hotsync
    // that moves files, no longer its preparation.
    if (launch == Utility::LaunchPreparingHotsync && report.totalFiles > 0)
        return Utility::LaunchHotsync;
    return launch;
}

QString SyncProgressText::elapsedText(Utility::GlobalStates state, bool indexing,
                                      qint64 secondsElapsed, qint64 secondsLeft)
{
    // A stopped clock would read as a run that hangs: the line says why
    // nothing moves.
    if (state == Utility::StatePaused)
        return tr("Sync paused");
    if (state == Utility::StateOffline)
        return tr("Waiting for the connection...");
    if (state != Utility::StateSyncing)
        return QString();
    if (indexing || secondsLeft <= 0)
        return tr("Total Elapsed Time: %1").arg(Utility::readableTime(secondsElapsed, false));
    return tr("Estimated Time Left: %1").arg(Utility::readableTime(secondsLeft, secondsLeft >= 60));
}
