#ifndef SYNCPROGRESSTEXT_H
#define SYNCPROGRESSTEXT_H

#include <QCoreApplication>
#include <QString>

#include "foundation/utils/utility.h"

// One progress report of the sync controller, as the window uses it.
struct SyncProgressReport
{
    QString currentTypeStr;  // the kind of the current operation
    QString currentFilePath; // the item being worked on
    qlonglong totalSyncSize = 0;
    qlonglong totalCompleted = 0;
    qlonglong totalFiles = 0;
    qlonglong totalFilesRemaining = 0;
    qlonglong analyzedFolderCount = 0;
    qlonglong totalFolderCount = 0;
    qlonglong currentFilesCompleted = 0;
    qlonglong currentFilesTotal = 0;
    qlonglong syncSpeed = -1; // bytes per second; negative before one was measured
};

// What the status strip shows for one report: the bar's figures and the
// three texts. Kept apart from the window so that the table of texts can be
// checked on its own.
struct SyncProgressView
{
    qint64 done = 0;
    qint64 total = 0;
    qint64 currentDone = 0;
    qint64 currentTotal = 0;
    bool currentComplete = false; // the current file has all its bytes
    QString itemText;             // kept by the window until the next report
    QString statusText;
    QString sizeText;
};

class SyncProgressText
{
    Q_DECLARE_TR_FUNCTIONS(SyncManager)

public:
    // Names longer than this are shortened to their head, "..." and tail.
    static const int MaxItemName = 32;

    // Whether a report is shown at all: only while a run goes on or is
    // paused.
    static bool isShownIn(Utility::GlobalStates state);
    // The figures and texts of a report; paused and pausing are the
    // controller's flags at the time of the report.
    static SyncProgressView view(const SyncProgressReport& report, bool paused, bool pausing);
    // The last segment of a path, shortened when longer than MaxItemName.
    static QString itemName(const QString& path);

    // The launch kind the window shows after a report: the preparation of a
    // hotsync becomes the hotsync once files move.
    static Utility::GlobalLaunchStates launchAfter(Utility::GlobalLaunchStates launch,
                                                   const SyncProgressReport& report);
    // The time text of the status strip, or a null string when the run state
    // leaves the text as it is (nothing signed in, idle).
    static QString elapsedText(Utility::GlobalStates state, bool indexing, qint64 secondsElapsed,
                               qint64 secondsLeft);
};

#endif // SYNCPROGRESSTEXT_H
