#include "engine/controllers/syncanalyzer.h"

#include "cloud/cloudfolder.h"
#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/knownfolderlook.h"
#include "engine/controllers/localchange.h"
#include "engine/controllers/localdirectory.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>

// The local pass: one directory against the snapshot entry of the same
// folder, one level deep. The directory is read once; the snapshot's
// children are looked up by name through a table of that level.

namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");
const char* const kLogTime = "yyyy-MM-dd hh:mm:ss zzz";

void progressLine(int index, const char* method)
{
    if (index > 0 && index % 500 == 0)
        qDebug().noquote() << "SyncAnalyzer:processEvents(\"" + QString::number(index)
                                  + "\") method: " + method;
}

bool isHidden(const QString& name)
{
    return name.startsWith(QLatin1Char('.'));
}

QDateTime timeOf(const LocalItem& item)
{
    return QDateTime::fromMSecsSinceEpoch(item.modifiedMs);
}

} // namespace

bool SyncAnalyzer::runLocalPass(SyncFolder* folder, SnapshotEntry* levelEntry,
                                CloudFolder* cloudFolder, bool live, const LevelRead* level)
{
    // The stop flag is the entry points' to clear: a stop seen by the remote
    // pass of this level must hold for the local pass too.
    if (!folder)
        return false;
    if (stopRightNow(folder->snapshot()))
        return false;
    const bool found = analyzeLocalFolders(folder, levelEntry, cloudFolder, live, level);
    if (stopRightNow(folder->snapshot()))
        return false;
    return found;
}

QString SyncAnalyzer::newFileDigest(SyncFolder* folder, const QString& absolute, const QString& relative,
                                    qint64 size, qint64 modifiedMs)
{
    // A download-only folder keeps the entries of files the disk removed,
    // so every run met each file only the disk has as a possible rename of
    // one of them, and read it whole again. Its digest is remembered while
    // its size and time stay.
    if (folder->folderMode() != SyncFolder::DownloadMode)
        return calculateChecksum(absolute, QString(), folder->snapshot());
    DiskOnlyFiles& seen = folder->diskOnlyFiles();
    QString digest = seen.digest(relative, size, modifiedMs);
    if (digest.isEmpty()) {
        digest = calculateChecksum(absolute, QString(), folder->snapshot());
        if (!digest.isEmpty())
            seen.rememberDigest(relative, size, modifiedMs, digest);
    }
    return digest;
}

bool SyncAnalyzer::analyzeLocalFolders(SyncFolder* folder, SnapshotEntry* levelEntry,
                                       CloudFolder* cloudFolder, bool live, const LevelRead* level)
{
    if (!folder)
        return false;
    Snapshot* snapshot = folder->snapshot();
    if (stopRightNow(snapshot) || !levelEntry)
        return false;

    const QString root = folder->localPath();
    // A level outside the sync folder is not read, nor are markers written
    // there; one that cannot be read whole is no emptied folder: its items
    // are neither missing nor new.
    const LevelRead readNow = level ? LevelRead() : readLevel(folder, levelEntry);
    const LevelRead& read = level ? *level : readNow;
    if (read.outcome != LevelRead::Read)
        return false;
    const QString& levelDir = read.dir;
    const QString levelId = levelEntry->folderId();
    const bool listing = folder->status() == 2;
    bool result = false;

    auto handOver = [&](SyncEvent* event) {
        if (!live) {
            folder->localEvents()->append(event);
            result = true;
            return;
        }
        if (resolveEvent(folder, event, true))
            result = true;
        delete event;
    };

    // The directory, read once: hidden items are looked up but never new,
    // links are neither.
    const QVector<LocalItem>& diskItems = read.listing.items;
    QHash<QString, const LocalItem*> disk;
    disk.reserve(diskItems.size());
    for (const LocalItem& item : diskItems)
        disk.insert(item.name, &item);

    LocalChange::LocalClock clock;

    // 1. The snapshot's children.
    QList<SnapshotEntry*> missing;
    // Folders whose name the disk gave to another folder of the level: they
    // are not there, whatever holds their name now.
    QSet<const SnapshotEntry*> displaced;
    // Live, a folder's rename waits for the level's folder removals: one
    // may free the name it takes (a rename ahead of it was refused).
    QList<SyncEvent*> folderRenames;
    // Only where a folder of the level no longer stands under its name can
    // another have been moved onto the name of one removed: elsewhere no
    // marker is read for a folder that is there (one read per folder and
    // run on the local pass).
    bool aFolderLeftItsName = false;
    for (int i = 0; i < levelEntry->childCount() && !aFolderLeftItsName; ++i) {
        const SnapshotEntry* child = levelEntry->child(i);
        const LocalItem* item = disk.value(child->name());
        aFolderLeftItsName = !child->isFile() && !(item && item->isDir);
    }
    aFolderLeftItsName &= folder->folderMode() == SyncFolder::BidirectionalMode;
    for (int i = 0; i < levelEntry->childCount(); ++i) {
        if (stopRightNow(snapshot))
            return false;
        progressLine(i, "analyzeLocal Cache");
        SnapshotEntry* child = levelEntry->child(i);
        const LocalItem* item = disk.value(child->name());
        // A request on its way for the item decides on a picture of it that
        // this look may no longer share (a file removed there and written
        // again here): the folder is looked at again once that is done.
        lookAgainAfterRequestOf(folder, child, levelDir);
        if (child->isFile()) {
            if (item && !item->isDir) {
                if (child->iname().contains(kStagingSuffix) || child->state() == 2) {
                    qDebug().noquote() << "analyzeLocalFiles, file i active, cannot use: "
                                              + child->relativePath(false);
                    continue;
                }
                if (isUnchangedSinceSync(folder, child, levelDir + QLatin1Char('/') + item->name,
                                         item->size, item->modifiedMs, &clock))
                    continue;
                if (passOverUnreadableFile(folder, levelDir + QLatin1Char('/') + item->name))
                    continue;
                const QDateTime modified = timeOf(*item);
                qDebug().noquote() << "localUpdated: " + child->relativePath(false);
                qDebug().noquote() << "localUpdate->size: " + QString::number(item->size);
                qDebug().noquote() << "localUpdated, lModified: " + modified.toString(kLogTime);
                qDebug().noquote() << "localUpdated, eModified: " + child->modified().toString(kLogTime);
                SyncEvent* event = new SyncEvent(1, child->relativePath(false), child->documentId(),
                                                 levelId, item->size, modified, child);
                event->setParentEntry(levelEntry);
                event->setEncrypted(child->isEncrypted());
                event->setLive(live);
                handOver(event);
                continue;
            }
            if (child->iname().contains(kStagingSuffix)) {
                qDebug().noquote() << "analyzeLocalFiles2, file is active, cannot use: "
                                          + child->relativePath(false);
                continue;
            }
            missing.append(child);
            continue;
        }
        if (item && item->isDir) {
            // A folder removed and another moved onto its name in one
            // interval: the directory there carries the other's marker.
            // Taken for this folder, its marker was written over and the
            // rename lost. Only a two-way folder removes the folder in the
            // cloud to free the name; a one-way folder keeps taking the
            // directory for the folder of its name, which settles.
            if (!aFolderLeftItsName
                || !FolderMarker::marksAnotherFolder(levelDir + QLatin1Char('/') + item->name, child->folderId(),
                                                     folder->name()))
                continue;
            displaced.insert(child);
        }
        const QString found = Utility::readLocalFolderIdFile(levelDir, child->folderId(), folder->name());
        // A marker found under any other name, even one that differs only in
        // case, is the same folder renamed.
        const bool renamed = !found.isEmpty() && found != child->name();
        const QString path = child->relativePath(false);
        SyncEvent* event = new SyncEvent(renamed ? 2 : 3, path, child->folderId(), levelId, child);
        if (renamed) {
            qDebug().noquote() << "AnalyzeFolders, RENAMED: " + path;
            event->setNewName(found);
            // A download-only folder never carries the rename over: the
            // entry keeps the cloud's name, so that what the cloud gains
            // below it comes down there (the folder made again) instead of
            // being sent to a path no entry has, on every run.
            if (folder->folderMode() != SyncFolder::DownloadMode)
                child->setNewName(found);
        } else {
            qDebug().noquote() << "AnalyzeFolders, DELETED: " + path;
        }
        event->setParentEntry(levelEntry);
        event->setCloudFolder(cloudFolder ? cloudFolder->childFolderById(child->folderId()) : nullptr);
        if (live && renamed)
            folderRenames.append(event);
        else
            handOver(event);
    }
    for (SyncEvent* event : qAsConst(folderRenames))
        handOver(event);

    folder->watchPath(levelDir, false);

    // The level's names as the disk sees them now, renamed folders by their
    // new names.
    QHash<QString, SnapshotEntry*> known;
    known.reserve(levelEntry->childCount());
    for (int i = 0; i < levelEntry->childCount(); ++i) {
        SnapshotEntry* child = levelEntry->child(i);
        if (!displaced.contains(child))
            known.insert(child->name(), child);
        if (!child->isFile() && !child->newName().isEmpty())
            known.insert(child->newName(), child);
    }

    auto addedFolder = [&](const QString& absolute, const QString& rel) {
        Utility::removeLocalFolderIdFiles(absolute, folder->name(), false);
        qDebug().noquote() << "AnalyzeFolders, ADDED: " + rel;
        SyncEvent* event = new SyncEvent(0, rel, QString(), levelId, nullptr);
        event->setParentEntry(levelEntry);
        handOver(event);
    };
    // Folders on the disk under the name of a file in the snapshot: name ->
    // relative path.
    QHash<QString, QString> waiting;

    // 2. Directories on the disk.
    int index = 0;
    for (const LocalItem& item : diskItems) {
        if (!item.isDir || isHidden(item.name))
            continue;
        if (stopRightNow(snapshot))
            return false;
        const QString absolute = levelDir + QLatin1Char('/') + item.name;
        const QString rel = AnalyzerPaths::relativeTo(root, absolute);
        SnapshotEntry* child = known.value(item.name);
        // A folder where the snapshot had a file is a new folder.
        if (child && !child->isFile()) {
            if (KnownFolderLook::markAndDecide(folder, child, absolute, listing))
                KnownFolderLook::lookWhole(folder, absolute);
            else if (listing)
                folder->watchPath(absolute, false);
        } else if (live && child) {
            // Live, the file of that name goes from the cloud first (below,
            // as missing) and the folder is new at the look after that: made
            // now, its creation took the file's entry, and what it holds
            // went up into this folder instead.
            waiting.insert(item.name, rel);
        } else if (live && !QFileInfo(absolute).isDir()) {
            // Live, the level was read before its folders' events were
            // handled: one of them (a rename the share refused, put back)
            // took the folder away from this name.
            qDebug().noquote() << "AnalyzeFolders, gone since the level was read: " + rel;
        } else {
            addedFolder(absolute, rel);
        }
        progressLine(++index, "analyzeLocalFolders");
    }

    // 3. Files on the disk: renamed or new.
    index = 0;
    for (const LocalItem& item : diskItems) {
        if (item.isDir)
            continue;
        if (AnalyzerPaths::isNotForTheCloud(item.name)) {
            removeLeftoverStagingFile(folder, known, levelDir, item.name);
            continue;
        }
        if (stopRightNow(snapshot))
            return false;
        const QString& name = item.name;
        const QString absolute = levelDir + QLatin1Char('/') + name;
        if (listing)
            folder->watchPath(absolute, false);
        progressLine(++index, "analyzeLocalFolders");
        // Known as a file; a file where the snapshot had a folder is new.
        const SnapshotEntry* knownFile = known.value(name);
        if (knownFile && knownFile->isFile())
            continue;
        if (passOverUnreadableFile(folder, absolute))
            continue;

        // The old name of a renamed file: a missing entry of the same size
        // and content. An unreadable file (no digest) matches nothing.
        const QString rel = AnalyzerPaths::relativeTo(root, absolute);
        SnapshotEntry* oldName = nullptr;
        QString digest;
        for (SnapshotEntry* candidate : qAsConst(missing)) {
            if (candidate->size() != item.size)
                continue;
            if (digest.isEmpty())
                digest = newFileDigest(folder, absolute, rel, item.size, item.modifiedMs);
            if (digest.isEmpty())
                break;
            if (candidate->checksum() == digest) {
                oldName = candidate;
                break;
            }
        }
        SyncEvent* event = nullptr;
        if (oldName) {
            event = new SyncEvent(2, oldName->relativePath(false), oldName->documentId(),
                                  oldName->folderId(), item.size, timeOf(item), oldName);
            event->setNewName(name);
            event->setEncrypted(oldName->isEncrypted());
            missing.removeOne(oldName);
        } else {
            event = new SyncEvent(0, rel, QString(), levelId, item.size, timeOf(item), nullptr);
        }
        event->setParentEntry(levelEntry);
        event->setLive(live);
        handOver(event);
    }

    // 4. What is left missing was removed.
    while (!missing.isEmpty()) {
        if (stopRightNow(snapshot))
            return false;
        SnapshotEntry* gone = missing.takeFirst();
        if (gone->state() == 2)
            continue;
        // The level's own id, as the cloud's removal of the same file has
        // it: under a folder made again in the cloud the entry still holds
        // the old id, and the two removals never paired (an upload-only
        // folder then put the file the disk had removed back, and failed on
        // every run).
        SyncEvent* event = new SyncEvent(3, gone->relativePath(false), gone->documentId(),
                                         levelId, gone->size(), gone->modified(), gone);
        event->setParentEntry(levelEntry);
        event->setEncrypted(gone->isEncrypted());
        event->setLive(live);
        const QString folderWaiting = waiting.take(gone->name());
        if (folderWaiting.isEmpty()) {
            handOver(event);
            continue;
        }
        const bool before = result;
        result = false;
        handOver(event);
        if (result) {
            qDebug().noquote() << "AnalyzeFolders, ADDED once the file of that name is gone: " + folderWaiting;
            folder->lookAgainWhenDone(levelDir);
        }
        result = result || before;
    }
    // A folder whose file is not on its way out is new at once, as before.
    for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it)
        addedFolder(levelDir + QLatin1Char('/') + it.key(), it.value());
    return result;
}
