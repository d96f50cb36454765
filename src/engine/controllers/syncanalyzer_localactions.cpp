#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/shareaccess.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

// Changes found in the cloud that are carried out on the local disk at once:
// renames, new folders and removals. Every path built from a cloud name goes
// through the checked join; what fails on disk marks the event failed so the
// resolution tries again later.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void refusal(const char* text, const QString& path)
{
    qDebug().noquote() << text + quoted(path);
}

bool isTakenOrActive(const SnapshotEntry* entry)
{
    return entry && (entry->state() == 1 || entry->state() == 2);
}

} // namespace

bool SyncAnalyzer::addRenameLocal(SyncFolder* folder, SyncEvent* event)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return false;
    const QString path = event->path();
    const QString newName = event->newName();
    {
        QMutexLocker lock(&mutex);
        if (folder->folderMode() == SyncFolder::UploadMode) {
            refusal("addRenameLocal: Folder in upload mode, cannot rename local: ", path);
            return false;
        }
        if (anyRequestFor(folder, event, { { fileRequests, "addRenameLocal: Request already in queue->" },
                                           { smallFileRequests, "addRenameLocal: Request active in queue->" },
                                           { runningRequests, "addRenameLocal: Request active in queue->" } }))
            return false;
        if (isTakenOrActive(event->entry())) {
            refusal("addRenameLocal: Request is active->", path);
            return false;
        }
        if (!event->isFile()) {
            // A transfer inside holds paths below the old name (a download's
            // staging file would move with the folder and never take its
            // name). The rename waits for the next resolution, and the
            // transfer's end asks for a fresh listing so that one comes.
            if (SyncRequest* inside = runningRequestInside(folder, path)) {
                inside->askForFreshListing();
                refusal("addRenameLocal: a transfer inside is running, later->", path);
                event->setFailed(true);
                return false;
            }
        }
    }
    const bool isFile = event->isFile();
    folder->unwatchPath(path, isFile, !isFile);

    // Both the old path and the new name may come from the cloud.
    const bool usable = !AnalyzerPaths::checkedJoin(folder->localPath(), path).isEmpty()
        && Utility::isSafePathComponent(newName);
    if (usable && event->isFile()) {
        yieldKeptNameToRename(folder, event, newName);
        stepAsideFromRenameTarget(folder, path, newName);
        if (renameBesideLocalFolder(folder, event))
            return false;
    } else if (usable) {
        // A cloud folder's rename meets the same disk items in its way as a
        // file's: left there, the disk's folder renamed onto the name held
        // it on the disk while the cloud's folder held it in the cloud, and
        // both renames failed at every run.
        stepAsideFromRenameTarget(folder, path, newName);
    }
    if (usable && Utility::changeFileName(folder->localPath(), path, newName)) {
        event->setFailed(false);
        qDebug().noquote() << "SyncAnalyzer->ChangeFileName: Success! " + path + " to: " + newName;
        if (SnapshotEntry* entry = event->entry()) {
            takeCloudName(folder, entry, path, newName);
            folder->watchPath(entry->relativePath(false), !isFile);
        }
        if (!isFile)
            noteCarriedNewFiles(folder, path, AnalyzerPaths::withLastSegment(path, newName));
        return false;
    }
    SnapshotEntry* entry = event->entry();
    const QString oldLocal = usable ? AnalyzerPaths::checkedJoin(folder->localPath(), path) : QString();
    if (entry && !oldLocal.isEmpty() && !QFileInfo::exists(oldLocal) && !QFileInfo(oldLocal).isSymLink()) {
        // Gone from the disk meanwhile: the entry takes the cloud's name all
        // the same, so that the disk's removal is that of the renamed item,
        // and what the disk makes again under the old name is new. Kept
        // under the old name, the cloud's folder went on under a name the
        // disk no longer used.
        qDebug().noquote() << "SyncAnalyzer->ChangeFileName: gone from the disk, renamed in the snapshot: "
                                  + path + " to: " + newName;
        takeCloudName(folder, entry, path, newName);
        return false;
    }
    folder->watchPath(path, !isFile);
    qDebug().noquote() << "SyncAnalyzer->ChangeFileName: Failed! " + path;
    event->setFailed(true);
    return false;
}

void SyncAnalyzer::takeCloudName(SyncFolder* folder, SnapshotEntry* entry, const QString& path,
                                 const QString& newName)
{
    entry->setName(newName);
    entry->setIname(newName);
    entry->setNewName(QString());
    SnapshotEntry::storeCloudId(entry, QString());
    // An upload into the folder, queued or waiting for its name check,
    // looked for its file under the old name, failed, and left the file
    // marked as on its way for good.
    if (!entry->isFile())
        followFolderRename(folder, path, entry->relativePath(false));
}

void SyncAnalyzer::yieldKeptNameToRename(SyncFolder* folder, SyncEvent* event, const QString& newName)
{
    // Live, the cloud's removal of a download-only folder's file leaves the
    // file and its entry; a rename of another document onto that name comes
    // next. A run's listing sees both at once and settles the name with the
    // removal; here the rename settles it, by the same rule. Live only: in a
    // run's resolution another queued event may still name the occupant,
    // and the removal has settled the name before the renames come.
    if (!event->isLive() || !event->entry())
        return;
    SnapshotEntry* occupant = folder->findEntry(AnalyzerPaths::withLastSegment(event->path(), newName));
    if (!occupant || occupant == event->entry() || occupant->documentId().isEmpty()
        || occupant->documentId() == event->entry()->documentId())
        return;
    leaveNameTakenInCloud(folder, occupant, occupant->parent());
}

void SyncAnalyzer::stepAsideFromRenameTarget(SyncFolder* folder, const QString& path, const QString& newName)
{
    // The disk made a file of the new name that no sync has seen while the
    // cloud renamed another item (a file or a folder) to it: the rename
    // would fail at every run and the disk's item would never go up. The
    // disk's file takes a conflict name (the watcher sees it as new and
    // sends it up) and the cloud's rename goes ahead.
    const QString target = AnalyzerPaths::withLastSegment(path, newName);
    if (target == path || folder->findEntry(target))
        return;
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), target);
    const QFileInfo occupant(absolute);
    if (absolute.isEmpty() || occupant.isSymLink() || !occupant.exists())
        return;
    // A synced item the disk renamed onto the name, its rename not settled
    // yet, is the item that steps aside: its rename follows it to the
    // conflict name. Carried as found, it renamed the item onto the name
    // the cloud's rename had just given another one: a file's rename was
    // refused and the file went up again as new beside its own document; a
    // folder's left a folder and a file of one name in the cloud, which no
    // disk can hold.
    SyncEvent* renamedHere = folder->localEvents()->firstWhere([&](const SyncEvent* event) {
        return event->type() == 2 && event->isFile() == occupant.isFile()
            && AnalyzerPaths::withLastSegment(event->path(), event->newName()) == target;
    });
    // Any other folder in the way is a clash of kinds that the next listing
    // settles.
    if (!occupant.isFile() && !renamedHere)
        return;
    if (!occupant.isFile())
        folder->unwatchPath(absolute, false, true);
    const QString conflict = stepAsideOnDisk(folder, target);
    if (conflict.isEmpty()) {
        qWarning().noquote() << "addRenameLocal: the new name is taken on the disk and cannot be freed: "
                                    + quoted(target);
        if (!occupant.isFile())
            folder->watchPath(target, true);
        return;
    }
    qWarning().noquote() << "addRenameLocal: the disk's new item of that name is kept as " + quoted(conflict);
    if (!renamedHere)
        return;
    if (SnapshotEntry* entry = renamedHere->entry(); entry && entry->newName() == renamedHere->newName())
        entry->setNewName(conflict);
    renamedHere->setNewName(conflict);
}

bool SyncAnalyzer::renameBesideLocalFolder(SyncFolder* folder, SyncEvent* event)
{
    // The service keeps a folder and a document of one name side by side
    // (the folder removed there and made again from the disk's, the document
    // renamed onto its name); the disk holds only one. As with a download
    // onto such a folder, the folder keeps the name and the document steps
    // aside under a conflict name, on the disk and then in the cloud: the
    // rename failed on every run and the file never took its cloud name.
    const QString path = event->path();
    const QString target = AnalyzerPaths::withLastSegment(path, event->newName());
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), target);
    const QFileInfo occupant(absolute);
    if (absolute.isEmpty() || occupant.isSymLink() || !occupant.isDir() || !event->entry()
        || folder->folderMode() != SyncFolder::BidirectionalMode || !ShareAccess::allows(folder, ShareAccess::Rename))
        return false;
    const QString conflict = conflictNameFor(folder, target);
    const QString aside = AnalyzerPaths::checkedJoin(folder->localPath(), AnalyzerPaths::withLastSegment(path, conflict));
    if (aside.isEmpty() || QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()
        || !Utility::changeFileName(folder->localPath(), path, conflict))
        return false;
    // The entry still has the disk's old name; the cloud's rename of the
    // document (by its id) gives both sides the conflict name.
    const QString cloudName = event->newName();
    event->setNewName(conflict);
    if (!addRenameRemoteItem(folder, event, true)) {
        // Refused here (a request already holding the file): the disk's
        // name as it was, the rename tried again.
        event->setNewName(cloudName);
        Utility::changeFileName(folder->localPath(), AnalyzerPaths::withLastSegment(path, conflict),
                                QFileInfo(path).fileName());
        return false;
    }
    qWarning().noquote() << "addRenameLocal: a folder of the disk holds the name, the document is kept as "
                                + quoted(conflict) + ": " + quoted(path);
    event->setFailed(false);
    return true;
}

bool SyncAnalyzer::leaveNameTakenInCloud(SyncFolder* folder, SnapshotEntry* kept, SnapshotEntry* parent)
{
    // A download-only folder keeps a file the cloud removed, and its entry
    // with it. Another document renamed onto the name in the cloud could
    // then never take it: its rename failed at every run and its content
    // never came down (or, live, came down over the kept file through the
    // entry found by name). The disk's file, whatever became of it since,
    // is kept under a conflict name (the folder sends nothing up), and the
    // name is left to the cloud's document.
    if (folder->folderMode() != SyncFolder::DownloadMode || !kept || !kept->isFile() || !parent
        || isTakenOrActive(kept) || !kept->hasNoPendingEvents())
        return false;
    const QString path = kept->relativePath(false);
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty())
        return false;
    const QFileInfo occupant(absolute);
    if (occupant.isDir() && !occupant.isSymLink())
        return false;
    if (occupant.exists() || occupant.isSymLink()) {
        folder->unwatchPath(absolute, true, false);
        const QString conflict = stepAsideOnDisk(folder, path);
        if (conflict.isEmpty()) {
            qWarning().noquote() << "leaveNameTakenInCloud: the name the cloud gave another file cannot be freed: "
                                        + quoted(path);
            folder->watchPath(path, false);
            return false;
        }
        qWarning().noquote() << "leaveNameTakenInCloud: the file the cloud removed is kept as " + quoted(conflict);
    }
    removeFileEntryFromParent(kept, parent, folder->snapshot());
    return true;
}

void SyncAnalyzer::noteCarriedNewFiles(SyncFolder* folder, const QString& oldPath, const QString& newPath)
{
    // A download-only folder settles a file new on both sides by sending
    // the disk's to the trash: the user wrote it where the cloud did. A file
    // a carried rename moved there was written elsewhere; it must stay.
    if (folder->folderMode() != SyncFolder::DownloadMode)
        return;
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), newPath);
    if (absolute.isEmpty())
        return;
    // What an earlier rename noted under the old name has moved on: such a
    // file is noted again below under its new path.
    QSet<QString>& noted = carriedNewFiles[folder->localPath()];
    const QString below = oldPath + QLatin1Char('/');
    for (auto it = noted.begin(); it != noted.end();) {
        if (it->startsWith(below))
            it = noted.erase(it);
        else
            ++it;
    }
    const QDir root(folder->localPath());
    QDirIterator it(absolute, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!folder->findEntry(relative))
            noted.insert(relative);
    }
    if (noted.isEmpty())
        carriedNewFiles.remove(folder->localPath());
}

bool SyncAnalyzer::takeCarriedNewFile(SyncFolder* folder, const QString& path)
{
    auto found = carriedNewFiles.find(folder->localPath());
    if (found == carriedNewFiles.end() || !found->remove(path))
        return false;
    if (found->isEmpty())
        carriedNewFiles.erase(found);
    return true;
}

bool SyncAnalyzer::parentRemovedHere(SyncFolder* folder, const QString& path, const QString& absolute)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    const SnapshotEntry* parent = folder->findEntry(path.left(slash));
    return parent && !parent->isFile() && !QFileInfo::exists(QFileInfo(absolute).absolutePath());
}

bool SyncAnalyzer::addCreateLocalFolder(SyncFolder* folder, SyncEvent* event)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return false;
    const QString path = event->path();
    {
        QMutexLocker lock(&mutex);
        if (folder->folderMode() == SyncFolder::UploadMode) {
            refusal("addCreateLocalFolder: Folder in Upload mode, cannot create local folder: ", path);
            return false;
        }
        if (anyRequestFor(folder, event,
                          { { folderOperationRequests, "addCreateLocalFolder: Request already in queue->" },
                            { runningRequests, "addCreateLocalFolder: Request active in queue->" } }))
            return false;
    }
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty()) {
        qWarning().noquote() << "addCreateLocalFolder: unusable name from the cloud: " + quoted(path);
        return false;
    }
    folder->incrementRequestCounters();
    qDebug().noquote() << "addCreateLocalFolder: " + absolute;

    const QString cloudId = event->cloudId();
    auto recordEntry = [&]() {
        SnapshotEntry* entry = folder->findEntry(path);
        if (entry) {
            SnapshotEntry::storeCloudId(entry, cloudId);
        } else {
            entry = addFolderEntryToParent(cloudId, QFileInfo(absolute), event->parentEntry(),
                                           folder->name());
            if (!entry) {
                SnapshotEntry::storeCloudId(folder->addFolderPath(path), cloudId);
                return;
            }
        }
        entry->setState(3);
    };

    QFileInfo info(absolute);
    // A download-only folder never carries the disk's removal or rename to
    // the cloud: the cloud's new folder is made, with the folder holding it
    // made again, as for a new file there. Left to a removal that never
    // comes, it had no entry, and its listing failed the run every time.
    if (folder->folderMode() != SyncFolder::DownloadMode && !info.exists() && !info.isSymLink()
        && parentRemovedHere(folder, path, absolute)) {
        // Made here it would bring back, empty, a folder the disk has just
        // removed: the removal would never be seen and what the folder held
        // would stay in the cloud. The removal goes first; its check of the
        // cloud brings down what was added meanwhile. The folder may have
        // been renamed instead: its rename takes the new folder along in the
        // cloud, and only a listing after it brings that down.
        qWarning().noquote() << "addCreateLocalFolder: its folder was removed on the disk, left to that removal: "
                                    + absolute;
        folder->decrementRequestCounters(false);
        emit listingWanted(folder);
        return false;
    }
    if (folder->folderMode() == SyncFolder::DownloadMode && (info.exists() || info.isSymLink())
        && (!info.isDir() || info.isSymLink())) {
        if (!makeRoomForCloudFolder(folder, path, absolute)) {
            event->setFailed(true);
            folder->decrementRequestCounters(false);
            return false;
        }
        info = QFileInfo(absolute);
    }
    if (!info.exists() && !info.isSymLink() && !makeRoomOnTheWay(folder, path)) {
        event->setFailed(true);
        folder->decrementRequestCounters(false);
        return false;
    }
    if (info.isDir() && !info.isSymLink()) {
        recordEntry();
    } else if (!info.exists() && !info.isSymLink() && QDir().mkpath(absolute)) {
        qDebug().noquote() << "addCreateLocalFolder: success " + absolute;
        recordEntry();
    } else {
        qWarning().noquote() << "addCreateLocalFolder:fail: " + absolute;
        folder->decrementRequestCounters(false);
        return false;
    }
    folder->watchPath(path, false);
    Utility::createLocalFolderIdFile(absolute, cloudId, folder->name());
    folder->decrementRequestCounters(false);
    return false;
}

bool SyncAnalyzer::makeRoomForCloudFolder(SyncFolder* folder, const QString& path, const QString& absolute)
{
    // Another device replaced a file with a folder of its name. A download-
    // only folder removes nothing for the cloud, not even a file still as
    // the last sync saw it, and one changed since is the user's newer
    // version; left in place, the cloud's folder was planned again on every
    // run and never came down. The disk's file keeps its bytes under a
    // conflict name, the disk's alone, and its row goes with the name.
    SnapshotEntry* entry = folder->findEntry(path);
    if (entry && !entry->isFile())
        entry = nullptr;
    if (isTakenOrActive(entry)) {
        refusal("addCreateLocalFolder: a request of the file in the way is active->", path);
        return false;
    }
    folder->unwatchPath(absolute, true, false);
    const QString conflict = stepAsideOnDisk(folder, path);
    if (conflict.isEmpty()) {
        qWarning().noquote() << "addCreateLocalFolder: the disk's file in the way cannot step aside: " + absolute;
        folder->watchPath(path, false);
        return false;
    }
    qWarning().noquote() << "addCreateLocalFolder: the disk's file in the way is kept as " + quoted(conflict);
    if (entry)
        removeFileEntryFromParent(entry, entry->parent(), folder->snapshot());
    return true;
}

bool SyncAnalyzer::makeRoomOnTheWay(SyncFolder* folder, const QString& path)
{
    // A download-only folder keeps a folder removed on the disk removed
    // until the cloud changes below it; then the folders on the way are made
    // again. A file the disk put under one of their names is the disk's own
    // (this mode sends nothing up): it steps aside as it does for a new cloud
    // folder of its name. Left there, every download below it failed on
    // every run and the folder never settled. A link on the way stays as it
    // is, and what lies below it is not written through it.
    if (folder->folderMode() != SyncFolder::DownloadMode || !folder->rootIsPaired())
        return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString way;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        way = way.isEmpty() ? parts.at(i) : way + QLatin1Char('/') + parts.at(i);
        const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), way);
        if (absolute.isEmpty())
            return false;
        const QFileInfo info(absolute);
        if (info.isSymLink() || !info.exists())
            return true;
        if (!info.isDir())
            return makeRoomForCloudFolder(folder, way, absolute);
    }
    return true;
}

bool SyncAnalyzer::addRemoveLocalFolder(SyncFolder* folder, SyncEvent* event)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return false;
    SnapshotEntry* entry = event->entry();
    if (!entry)
        return false;
    const QString path = event->path();
    {
        QMutexLocker lock(&mutex);
        if (folder->folderMode() != SyncFolder::BidirectionalMode) {
            refusal("addRemoveLocalFolder: Folder in download or upload mode, cannot remove local folder: ", path);
            if (folder->folderMode() == SyncFolder::DownloadMode)
                return false;
            lock.unlock();
            // An upload-only folder puts the folder back into the cloud, and
            // its files after it: the rows still hold them as synchronised,
            // so only a listing of the new, empty folder shows them missing
            // and sends them up again (made again alone, it stayed empty).
            SyncRequest* again = addCreateRemoteFolder(folder, event, true);
            if (again)
                again->askForFreshListing();
            return again != nullptr;
        }
        if (anyRequestFor(folder, event,
                          { { folderOperationRequests, "addRemoveLocalFolder: Request already in queue->" },
                            { runningRequests, "addRemoveLocalFolder: Request active in queue->" } }))
            return false;
        if (isTakenOrActive(entry)) {
            refusal("addRemoveLocalFolder: Request is active->", path);
            return false;
        }
    }
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty()) {
        qWarning().noquote() << "addRemoveLocalFolder: unusable path: " + quoted(path);
        event->setFailed(true);
        return false;
    }
    qDebug().noquote() << "addRemoveLocalFolder: " + absolute;
    folder->unwatchPath(absolute, false, true);

    const QFileInfo info(absolute);
    if (!info.exists() && !info.isSymLink()) {
        qDebug().noquote() << "addRemoveLocalFolder: folder doesn't exist (success?) " + absolute;
        removeFolderEntryFromParent(entry, event->parentEntry(), folder->snapshot(), true);
        event->setFailed(false);
        return false;
    }

    const RemovalOutcome outcome = removeKnownTree(folder, entry, absolute);
    if (outcome.failed) {
        qWarning().noquote() << "addRemoveLocalFolder:Fail: " + absolute;
        folder->watchPath(absolute, true);
        event->setFailed(true);
        return false;
    }
    qDebug().noquote() << "addRemoveLocalFolder: success " + absolute;
    event->setFailed(false);
    const QString parentId = event->parentId();
    SnapshotEntry* parentEntry = event->parentEntry();
    removeFolderEntryFromParent(entry, parentEntry, folder->snapshot(), true);
    event->setEntry(nullptr);
    if (!outcome.kept)
        return false;

    // What the cloud never had stays, and goes up again into a new folder.
    qWarning().noquote() << "addRemoveLocalFolder: kept local changes, folder goes up again: " + absolute;
    SyncEvent again(0, path, QString(), parentId, nullptr);
    again.setParentEntry(parentEntry);
    return addCreateRemoteFolder(folder, &again, true) != nullptr;
}

bool SyncAnalyzer::addRemoveLocalFile(SyncFolder* folder, SyncEvent* event)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return false;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();
    {
        QMutexLocker lock(&mutex);
        if (folder->folderMode() != SyncFolder::BidirectionalMode) {
            refusal("addRemoveLocalFile: Folder in download or upload mode, cannot remove local file: ", path);
            if (folder->folderMode() == SyncFolder::DownloadMode) {
                lock.unlock();
                if (event->nameTakenInCloud() && leaveNameTakenInCloud(folder, event->entry(), event->parentEntry()))
                    event->setEntry(nullptr);
                return false;
            }
            lock.unlock();
            // An upload-only folder uploads the file again.
            return putBackInCloud(folder, event);
        }
        if (anyRequestFor(folder, event, { { fileRequests, "addRemoveLocalFile: Request already in queue->" },
                                           { smallFileRequests, "addRemoveLocalFile: Request active in queue2->" },
                                           { runningRequests, "addRemoveLocalFile: Request active in queue3->" } }))
            return false;
        if (isTakenOrActive(entry)) {
            refusal("addRemoveLocalFile: Request is active->", path);
            return false;
        }
    }
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty()) {
        qWarning().noquote() << "addRemoveLocalFile: unusable path: " + quoted(path);
        event->setFailed(true);
        return false;
    }
    qDebug().noquote() << "addRemoveLocalFile: " + absolute;
    folder->unwatchPath(absolute, true, false);

    const QFileInfo info(absolute);
    if (!info.exists() && !info.isSymLink()) {
        qDebug().noquote() << "addRemoveLocalFile: file wasn't found (success?) " + absolute;
        removeFileEntryFromParent(entry, event->parentEntry(), folder->snapshot());
        event->setFailed(false);
        return false;
    }
    if (info.isSymLink()) {
        // A link was never uploaded from here: it stays, and is not read.
        qDebug().noquote() << "addRemoveLocalFile: a link, kept: " + absolute;
        removeFileEntryFromParent(entry, event->parentEntry(), folder->snapshot());
        event->setFailed(false);
        return false;
    }
    if (!isUnchangedSinceSync(folder, entry, info))
        return keepLocalFile(folder, event, info);
    if (!trashOrDelete(folder, absolute)) {
        // The entry stays, so the next run does not take the file for new.
        qWarning().noquote() << "addRemoveLocalFile: failure " + absolute;
        folder->watchPath(path, false);
        event->setFailed(true);
        return false;
    }
    qDebug().noquote() << "addRemoveLocalFile: success " + absolute;
    removeFileEntryFromParent(entry, event->parentEntry(), folder->snapshot());
    event->setFailed(false);
    return false;
}
