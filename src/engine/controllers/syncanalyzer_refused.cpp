#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/shareaccess.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

// A folder or file the disk removed in a followed share whose access level
// refuses removals ("create"): sent, the removal is refused, and the disk
// would stay without what the cloud still holds, every download into the
// folder failing. The disk gets it back instead. The item's entries are
// forgotten, so that the listing of its level finds the cloud's items new
// and brings them down; a folder is made again at once (with its marker),
// so that the run going on lists it as the folder it was, and a live
// removal asks for that listing.

void SyncAnalyzer::putBackOnDisk(SyncFolder* folder, SyncEvent* event)
{
    SnapshotEntry* entry = event->entry();
    const QString path = event->path();
    const bool isFolder = !event->isFile();
    qWarning().noquote() << QStringLiteral("The followed share \"%1\" does not let this account remove \"%2\": "
                                           "it comes back from the cloud")
                                .arg(folder->name(), path);
    if (entry && isFolder) {
        const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
        const QFileInfo there(absolute);
        // Only below a root that is there: a missing root may be an
        // unmounted drive.
        if (!absolute.isEmpty() && folder->rootIsPaired() && !there.exists() && !there.isSymLink()
            && QDir().mkpath(absolute))
            Utility::createLocalFolderIdFile(absolute, entry->folderId(), folder->name());
        if (!entry->isLoaded())
            SnapshotEntry::loadChildrenFromDatabase(entry);
        for (int i = entry->childCount() - 1; i >= 0; --i)
            dropEntry(folder, entry->child(i));
        folder->watchPath(path, true);
    } else if (entry) {
        dropEntry(folder, entry);
        event->setEntry(nullptr);
    }
    emit shareRefused(folder, path, isFolder, ShareAccess::Remove, QString());
    emit listingWanted(folder);
}

bool SyncAnalyzer::refusedByShare(SyncFolder* folder, SyncEvent* event, int change, QMutexLocker& lock)
{
    const ShareAccess::Outcome outcome = ShareAccess::of(folder, ShareAccess::Change(change));
    if (outcome == ShareAccess::Outcome::Sent)
        return false;
    const bool putBack = outcome == ShareAccess::Outcome::PutBack;
    qDebug().noquote() << QStringLiteral("The share refuses %1%2: \"%3\"")
                              .arg(QLatin1String(change == ShareAccess::Replace ? "a new version" : "a rename"),
                                   QLatin1String(putBack ? ", the disk is put back" : ""), event->path());
    if (!putBack)
        return true;
    lock.unlock();
    if (change == ShareAccess::Replace)
        putSaveAside(folder, event);
    else
        putRenameBack(folder, event);
    return true;
}

// A file saved on the disk over one the share holds, in a share that takes
// no new version of it ("create"): sent, the upload is refused, and the
// disk would keep its version while the cloud keeps the other, for good.
// Nothing is lost either way: the disk's version takes a conflict name (a
// new file, which the share takes), and the cloud's version, whatever it
// is now, comes down under the name, which the entry no longer holds.

void SyncAnalyzer::putSaveAside(SyncFolder* folder, SyncEvent* event)
{
    const QString path = event->path();
    const QString aside = folder->rootIsPaired() ? stepAsideOnDisk(folder, path) : QString();
    if (aside.isEmpty()) {
        // Left as it is: the next look meets the same save again.
        qWarning().noquote() << QStringLiteral("The followed share \"%1\" takes no new version of \"%2\", "
                                               "and the disk's could not step aside")
                                    .arg(folder->name(), path);
        return;
    }
    const QString asidePath = AnalyzerPaths::withLastSegment(path, aside);
    qWarning().noquote() << QStringLiteral("The followed share \"%1\" takes no new version of \"%2\": the disk's "
                                           "is kept as \"%3\" and goes up as a new file, the cloud's comes down")
                                .arg(folder->name(), path, asidePath);
    dropEntry(folder, event->entry());
    event->setEntry(nullptr);
    folder->watchPath(asidePath, false);
    emit shareRefused(folder, path, false, ShareAccess::Replace, asidePath);
    emit listingWanted(folder);
}

// A file or folder renamed on the disk in a share that lets no rename
// through: it goes back to the name the cloud holds, which settles at once
// and moves no byte (its content is what the last sync saw: a rename is
// only found for the same content). Where the disk gave that name to
// another item meanwhile, the item stays under its new name and goes up as
// a new one, and the cloud's comes down under its own (no rename is made
// onto anything).

void SyncAnalyzer::putRenameBack(SyncFolder* folder, SyncEvent* event)
{
    const QString path = event->path();
    const QString newPath = AnalyzerPaths::withLastSegment(path, event->newName());
    const QString from = AnalyzerPaths::checkedJoin(folder->localPath(), newPath);
    const QString back = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    const QFileInfo renamed(from);
    const QFileInfo there(back);
    // Only a rename the disk made: the item is under its new name, a file
    // as a file, a folder as a folder.
    if (event->newName().isEmpty() || from.isEmpty() || back.isEmpty() || !folder->rootIsPaired()
        || renamed.isSymLink() || !renamed.exists() || renamed.isDir() == event->isFile())
        return;
    const bool isFolder = !event->isFile();
    SnapshotEntry* entry = event->entry();
    if (entry)
        entry->setNewName(QString());
    if (!there.exists() && !there.isSymLink()
        && Utility::changeFileName(from, QString(), path.section(QLatin1Char('/'), -1))) {
        qWarning().noquote() << QStringLiteral("The followed share \"%1\" does not let this account rename \"%2\": "
                                               "it is back under its name")
                                    .arg(folder->name(), newPath);
        folder->watchPath(path, isFolder);
        emit shareRefused(folder, newPath, isFolder, ShareAccess::Rename, path);
        return;
    }
    qWarning().noquote() << QStringLiteral("The followed share \"%1\" does not let this account rename \"%2\", and "
                                           "the disk holds another item under its name: it goes up as new, the "
                                           "cloud's comes down")
                                .arg(folder->name(), newPath);
    // The renamed folder no longer marks the cloud folder as its own: it
    // would be found as the same folder renamed again.
    if (isFolder)
        Utility::removeLocalFolderIdFiles(from, folder->name(), true);
    dropEntry(folder, entry);
    event->setEntry(nullptr);
    folder->watchPath(newPath, isFolder);
    emit shareRefused(folder, newPath, isFolder, ShareAccess::Rename, QString());
    emit listingWanted(folder);
}
