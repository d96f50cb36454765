#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

#include <cstring>

// What the disk would not let the client read: a folder whose listing
// fails, a file that cannot be opened. Neither tells what the user did
// there, so neither side is changed for it: nothing removed in the cloud,
// nothing written into it or over it, its snapshot rows kept. The user hears
// of it once; once it can be read, the next look syncs it as usual.

SyncAnalyzer::LevelRead SyncAnalyzer::readLevel(SyncFolder* folder, SnapshotEntry* levelEntry)
{
    LevelRead level;
    if (!folder || !levelEntry)
        return level;
    const QString root = folder->localPath();
    const QString relative = levelEntry->relativePath(false);
    // Names in the snapshot may come from the cloud: a level that would lie
    // outside the sync folder is not read.
    level.dir = relative.isEmpty() ? root : AnalyzerPaths::checkedJoin(root, relative);
    if (level.dir.isEmpty())
        return level;
    level.listing = listLocalDirectory(level.dir);
    if (level.listing.whole) {
        level.outcome = LevelRead::Read;
        // Readable again: what the cloud changed in it meanwhile was left
        // for a listing, which comes once the folder's work is done.
        if (folder->unreadable().forget(relative)) {
            qWarning().noquote() << "The folder can be read again: \"" + level.dir + "\"";
            emit listingWanted(folder);
        }
        return level;
    }
    level.outcome = LevelRead::Unreadable;
    qWarning().noquote() << "The folder cannot be read, left as it is on both sides: \"" + level.dir
                                + "\": " + QString::fromLocal8Bit(std::strerror(level.listing.error));
    if (folder->unreadable().note(relative))
        emit localItemUnreadable(folder, relative, true);
    return level;
}

bool SyncAnalyzer::passOverUnreadableFile(SyncFolder* folder, const QString& absolute)
{
    const QString relative = AnalyzerPaths::relativeTo(folder->localPath(), absolute);
    if (!isUnreadableFile(absolute)) {
        folder->unreadable().forget(relative);
        return false;
    }
    qWarning().noquote() << "The file cannot be read, left as it is on both sides: \"" + absolute + "\"";
    if (folder->unreadable().note(relative))
        emit localItemUnreadable(folder, relative, false);
    return true;
}

bool SyncAnalyzer::landsWhereUnreadable(SyncFolder* folder, const SyncEvent* event)
{
    const QString root = folder->localPath();
    const QString parent = event->path().section(QLatin1Char('/'), 0, -2);
    const QString parentDir = parent.isEmpty() ? root : AnalyzerPaths::checkedJoin(root, parent);
    if (parentDir.isEmpty())
        return false;
    if (!isUnreadableDirectory(parentDir)) {
        folder->unreadable().forget(parent);
        // A new version over the file there.
        if (event->type() != 1 || !event->isFile())
            return false;
        const QString target = AnalyzerPaths::checkedJoin(root, event->path());
        return !target.isEmpty() && passOverUnreadableFile(folder, target);
    }
    qWarning().noquote() << "The folder cannot be read, left as it is on both sides: \"" + parentDir
                                + "\" (a change in the cloud waits for it: " + event->path() + ")";
    if (folder->unreadable().note(parent))
        emit localItemUnreadable(folder, parent, true);
    return true;
}
