#include "engine/controllers/syncanalyzer.h"

#include "cloud/cloudfileinfo.h"
#include "engine/controllers/analyzerpaths.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "engine/requests/syncrequestupload.h"
#include "engine/requests/unseenversion.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>
#include <memory>

// Pairs of events about one item, one from each side, settled by their
// conflict code. Where neither side can simply win the folder's mode
// decides, and a two-way folder keeps both versions under a conflict name.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Where a local item is now: a renamed item sits under its new name.
QString currentPath(const SyncEvent* local)
{
    if (local->type() == 2 && !local->newName().isEmpty())
        return AnalyzerPaths::withLastSegment(local->path(), local->newName());
    return local->path();
}

// Moves an event to a new last segment of its path.
void moveTo(SyncEvent* event, const QString& name)
{
    event->setName(name);
}

} // namespace

QString SyncAnalyzer::conflictNameFor(SyncFolder* folder, const QString& path) const
{
    // The name of a person or a device becomes part of a file name: it must
    // not carry a separator that would move the copy elsewhere.
    const bool share = folder->folderType() == 2;
    QString who = user ? (share ? user->userName() : user->deviceName()) : QString();
    who = AnalyzerPaths::safeNamePart(who);
    if (who.isEmpty())
        who = QStringLiteral("unknown");
    return folder->freeConflictName(path, who, !share);
}

QString SyncAnalyzer::stepAsideOnDisk(SyncFolder* folder, const QString& path)
{
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty())
        return QString();
    const QString conflict = conflictNameFor(folder, path);
    // Never onto anything: a name taken since it was chosen stays its own.
    const QString aside = AnalyzerPaths::checkedJoin(folder->localPath(), AnalyzerPaths::withLastSegment(path, conflict));
    if (aside.isEmpty() || QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()
        || !Utility::changeFileName(absolute, QString(), conflict))
        return QString();
    return conflict;
}

QString SyncAnalyzer::localDigest(SyncFolder* folder, SyncEvent* local)
{
    if (local->checksum().isEmpty())
        local->setChecksum(calculateChecksum(folder->localPath(), currentPath(local),
                                             folder->snapshot()));
    return local->checksum();
}

QString SyncAnalyzer::cloudDigest(SyncEvent* local, SyncEvent* remote) const
{
    SnapshotEntry* entry = local->entry() ? local->entry() : remote->entry();
    if (remote->checksum().isEmpty()) {
        // A cloud rename carries no digest: the content is the one recorded.
        // Any other change without a digest has content nobody knows here.
        const bool renamed = remote->type() == 2;
        return renamed && entry && entry->isFile() ? entry->checksum() : QString();
    }
    if (!remote->isEncrypted())
        return remote->checksum();
    // The cloud's digest of an encrypted document is that of the cipher text.
    // The plain text's digest is known only for the version last synchronised.
    if (entry && entry->isFile() && entry->mainChecksum() == remote->checksum()
        && !entry->checksum().isEmpty())
        return entry->checksum();
    return QString();
}

void SyncAnalyzer::dropEntry(SyncFolder* folder, SnapshotEntry* entry)
{
    if (!entry)
        return;
    if (entry->isFile())
        removeFileEntryFromParent(entry, entry->parent(), folder->snapshot());
    else
        removeFolderEntryFromParent(entry, entry->parent(), folder->snapshot(), true);
}

void SyncAnalyzer::dropBothEntries(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    SnapshotEntry* localEntry = local->entry();
    SnapshotEntry* remoteEntry = remote->entry();
    if (localEntry != remoteEntry)
        dropEntry(folder, localEntry);
    dropEntry(folder, remoteEntry);
    local->setEntry(nullptr);
    remote->setEntry(nullptr);
}

bool SyncAnalyzer::resolveConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code)
{
    std::unique_ptr<SyncEvent> ownLocal(local);
    std::unique_ptr<SyncEvent> ownRemote(remote);
    if (!folder || !local || !remote || stopRightNow(folder->snapshot()))
        return false;
    qWarning().noquote() << "resolveConflict (" + QString::number(code) + ") folder: "
                                + quoted(folder->localPath()) + ": Event->" + quoted(local->path());

    using Handler = bool (SyncAnalyzer::*)(SyncFolder*, SyncEvent*, SyncEvent*, int);
    struct Rule {
        int first;
        int last;
        const char* label;
        Handler handler;
    };
    static const Rule rules[] = {
        { 1, 2, nullptr, &SyncAnalyzer::resolveSameItemAdded },
        { 9, 10, nullptr, &SyncAnalyzer::resolveSameItemAdded },
        { 3, 3, "resolveConflict: ADD_REN: ", &SyncAnalyzer::resolveCode3 },
        { 4, 4, "resolveConflict: REN_UPD: ", &SyncAnalyzer::resolveRenamedUpdated },
        { 5, 5, "resolveConflict: OLD_REN_REN: ", &SyncAnalyzer::resolveRenamedTwice },
        { 6, 6, "resolveConflict: NEW_REN_REN: ", &SyncAnalyzer::resolveStandardConflict },
        { 7, 7, "resolveConflict: REN_ADD: ", &SyncAnalyzer::resolveCode7 },
        { 8, 8, "resolveConflict: UPD_REN: ", &SyncAnalyzer::resolveUpdatedRenamed },
        { 11, 13, "resolveConflict: REN_REM: ", &SyncAnalyzer::resolveDiskWins },
        { 14, 16, "resolveConflict: REM_ADD: ", &SyncAnalyzer::resolveCloudWins },
        { 17, 17, "resolveConflict: REM_REM: ", &SyncAnalyzer::resolveRemovedTwice },
    };
    const Rule* rule = nullptr;
    for (const Rule& candidate : rules) {
        if (code >= candidate.first && code <= candidate.last)
            rule = &candidate;
    }
    bool result = false;
    if (!rule) {
        qWarning().noquote() << "resolveConflict: default: " + quoted(local->path());
        result = resolveStandardConflict(folder, local, remote, code);
    } else {
        if (rule->label)
            qWarning().noquote() << rule->label + quoted(local->path());
        result = (this->*rule->handler)(folder, local, remote, code);
    }
    return stopRightNow(folder->snapshot()) ? false : result;
}

bool SyncAnalyzer::resolveSameItemAdded(SyncFolder* folder, SyncEvent* local, SyncEvent* remote,
                                        int code)
{
    const QString path = local->path();
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (local->isFile() != remote->isFile()) {
        // A file on one side and a folder on the other under one name are
        // two items: neither may take the other's place (recording the
        // disk's folder under a document's id lost the document).
        qWarning().noquote() << "resolveConflict: ADD_ADD: file and folder->" + quoted(path);
        return resolveStandardConflict(folder, local, remote, code);
    }
    if (!local->isFile()) {
        qDebug().noquote() << "resolveConflict: ADD_ADD: folder->" + quoted(path);
        if (!absolute.isEmpty() && !folder->findEntry(path))
            addFolderEntryToParent(remote->cloudId(), QFileInfo(absolute), remote->parentEntry(),
                                   folder->name());
        return false;
    }
    qDebug().noquote() << "resolveConflict: ADD_ADD: file->" + quoted(path);
    const QString mine = localDigest(folder, local);
    QString theirs = cloudDigest(local, remote);
    // An encrypted document whose plain text is not known here: the local
    // file, encrypted alike, tells whether the contents are the same.
    if (theirs.isEmpty() && remote->isEncrypted() && !mine.isEmpty() && !remote->checksum().isEmpty()) {
        const QString cipher = cipherDigestOfLocal(folder, local);
        if (!cipher.isEmpty())
            theirs = cipher == remote->checksum() ? mine : cipher;
    }
    if (mine.isEmpty() || theirs.isEmpty()) {
        // Without both digests the contents cannot be compared: both
        // versions are kept rather than the question put off to the next run.
        qWarning().noquote() << "resolveConflict: ADD_ADD:File->Missing checksum: " + quoted(path);
        if (mine.isEmpty())
            qWarning() << "LocalEvent->NoChecksum";
        if (theirs.isEmpty())
            qWarning() << "RemoteEvent->NoChecksum";
        return resolveStandardConflict(folder, local, remote, code);
    }
    if (mine != theirs) {
        qWarning().noquote() << "resolveConflict: resolveStandardConflict: " + quoted(path);
        qWarning().noquote() << "resolveConflict: Checksums: " + mine + "!=" + theirs;
        return resolveStandardConflict(folder, local, remote, code);
    }
    // The same content on both sides: only the snapshot learns of it.
    if (SnapshotEntry* entry = folder->findEntry(path)) {
        // An encrypted document's own checksum is the plain text's.
        entry->setChecksum(remote->isEncrypted() ? mine : remote->checksum());
        entry->setMainChecksum(remote->checksum());
        // Both sides changed to the same bytes (an upload whose answer was
        // lost, say): the row takes the file as it is now, or every later
        // run sees the old size, takes the file for changed and ends here.
        const QFileInfo file(absolute);
        if (!absolute.isEmpty() && file.isFile()) {
            entry->setSize(file.size());
            entry->setModified(file.lastModified());
            entry->setIsize(remote->size());
            entry->setImodified(remote->modified());
        }
        SnapshotEntry::storeCloudId(entry, QString());
        return false;
    }
    if (absolute.isEmpty())
        return false;
    CloudFileInfo info;
    info.setName(remote->name());
    info.setId(remote->cloudId());
    info.setFolderId(remote->parentId());
    info.setMd5(remote->checksum());
    info.setSize(remote->size());
    info.setModified(remote->modified());
    info.setEncrypted(remote->isEncrypted());
    qDebug().noquote() << "resolveConflict(file): ADD_ADD, adding to entry: " + quoted(path);
    SnapshotEntry* entry = addFileEntryToParent(&info, QFileInfo(absolute), remote->parentEntry(),
                                                folder->snapshot(), false);
    // The entry's own checksum is the content as it is on the disk.
    if (entry && remote->isEncrypted()) {
        entry->setMainChecksum(remote->checksum());
        entry->setChecksum(mine);
        SnapshotEntry::storeCloudId(entry, QString());
    }
    return false;
}

bool SyncAnalyzer::resolveCode3(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    return resolveAddRenameConflict(folder, local, remote);
}

bool SyncAnalyzer::resolveCode7(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    return resolveRenameAddConflict(folder, local, remote);
}

bool SyncAnalyzer::resolveRenamedUpdated(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    // Renamed here, rewritten there: the cloud document takes the new name
    // and its new bytes come down to it. When another device has put a new
    // item under that name meanwhile, that item steps aside under a conflict
    // name first, as for any rename onto a new cloud name (renaming onto it
    // was refused on every run).
    SyncEvent* taken = takeNewCloudItemNamed(folder, local);
    SyncRequest* rename = taken ? renameAddChain(folder, local, taken) : addRenameRemoteFile(folder, local, false);
    delete taken;
    if (!rename)
        return false;
    if (!SyncRequest::cleanedName(local->newName()).isEmpty()) {
        // A name the service refuses: the rename settles the name it cleans
        // to (numbered, if that is taken) only as it runs. A download aimed
        // at the disk's name now made a second copy there that no row
        // describes; the next run brings the new bytes down to the name the
        // rename gave.
        queueChain(rename);
        return true;
    }
    moveTo(remote, local->newName());
    return queueChainThen(rename, addDownload(folder, remote, false));
}

SyncEvent* SyncAnalyzer::takeNewCloudItemNamed(SyncFolder* folder, const SyncEvent* local)
{
    return folder->remoteEvents()->takeFirstWhere([local](const SyncEvent* event) {
        return event->type() == 0 && event->parentId() == local->parentId() && event->name() == local->newName();
    });
}

SyncEvent* SyncAnalyzer::takeNewDiskFileCleanedTo(SyncFolder* folder, const SyncEvent* remote)
{
    if (folder->folderMode() != SyncFolder::UploadMode || remote->type() != 0 || !remote->isFile())
        return nullptr;
    return folder->localEvents()->takeFirstWhere([remote](const SyncEvent* event) {
        return event->type() == 0 && event->isFile() && event->parentId() == remote->parentId()
            && SyncRequest::cleanedName(event->name()) == remote->name();
    });
}

SyncEvent* SyncAnalyzer::takeCloudNewFileAt(SyncFolder* folder, const QString& path)
{
    if (folder->folderMode() != SyncFolder::UploadMode)
        return nullptr;
    return folder->remoteEvents()->takeFirstWhere([&path](const SyncEvent* event) {
        return event->type() == 0 && event->isFile() && event->path() == path;
    });
}

bool SyncAnalyzer::resolveRenamedTwice(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    if (local->newName() == remote->newName()) {
        SnapshotEntry* entry = local->entry() ? local->entry() : remote->entry();
        if (entry) {
            entry->setName(local->newName());
            entry->setIname(local->newName());
            entry->setNewName(QString());
            SnapshotEntry::storeCloudId(entry, QString());
        }
        return false;
    }
    bool sameContent = !local->isFile();
    if (local->isFile()) {
        const QString mine = localDigest(folder, local);
        sameContent = !mine.isEmpty() && mine == cloudDigest(local, remote);
    }
    // Upload-only: a document another device has just written under the
    // disk's new name is nobody's old version. It steps aside in the cloud
    // under a conflict name before the disk's file takes the name there (the
    // rename onto it was refused on every run, and a rewritten file went up
    // over it).
    const std::unique_ptr<SyncEvent> occupant(
        takeCloudNewFileAt(folder, AnalyzerPaths::withLastSegment(local->path(), local->newName())));
    if (sameContent && folder->folderMode() == SyncFolder::UploadMode) {
        // The disk's name wins, and the cloud item takes it. (Moving the
        // disk item to the cloud's name is refused here: the item stayed
        // under two names, and nothing new in a folder reached the cloud.)
        if (!occupant) {
            // Another synced document the other device renamed onto the
            // disk's new name: the disk still holds it under its old name,
            // and in this mode the disk's names stand, so it goes back to
            // that name before this item takes the new one (the rename onto
            // the taken name was refused on every run).
            const std::unique_ptr<SyncEvent> mover(takeCloudRenameOnto(
                folder, AnalyzerPaths::withLastSegment(local->path(), local->newName()), local->isFile()));
            if (!mover)
                return addRenameRemoteItem(folder, local, true) != nullptr;
            return renameBackThen(folder, mover.get(), [&] { return addRenameRemoteItem(folder, local, false); });
        }
        occupant->setNewName(conflictNameFor(folder, occupant->path()));
        SyncRequest* aside = addRenameRemoteItem(folder, occupant.get(), false);
        return aside && queueChainThen(aside, addRenameRemoteItem(folder, local, false));
    }
    if (sameContent) {
        // The disk item moves from the disk's new name to the cloud's.
        moveTo(remote, local->newName());
        addRenameLocal(folder, remote);
        return false;
    }
    SnapshotEntry* entry = remote->entry() ? remote->entry() : local->entry();
    removeFileEntryFromParent(entry, entry ? entry->parent() : nullptr, folder->snapshot());
    local->setEntry(nullptr);
    remote->setEntry(nullptr);
    // Each version goes to the other side under the name it has now.
    moveTo(local, local->newName());
    local->setType(0);
    moveTo(remote, remote->newName());
    const bool up = occupant ? uploadBesideCloudVersion(folder, local, occupant.get())
                             : addUpload(folder, local, true) != nullptr;
    const bool down = addDownload(folder, remote, true) != nullptr;
    return up || down;
}

bool SyncAnalyzer::resolveUpdatedRenamed(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    // Upload-only: another device moved a synced document onto the name of
    // a file the disk rewrote (such a folder pairs a cloud rename only by
    // its new name). The disk file is not renamed in this mode, so the new
    // version was left out on every run.
    if (cloudRenameGoesBack(folder, remote))
        return renameBackThenSendDiskItem(folder, local, remote);
    // Rewritten here, renamed there: the disk file takes the new name; the
    // next run sees its new bytes there and sends them up.
    addRenameLocal(folder, remote);
    return false;
}

bool SyncAnalyzer::resolveDiskWins(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    if (local->isFile() && folder->folderMode() == SyncFolder::BidirectionalMode
        && cloudMakesFolderAt(folder, currentPath(local))) {
        // Another device put a folder under the removed file's name. Sent up
        // under that name, the disk's file became a document beside the
        // folder, and the folder could never be made on the disk: every run
        // planned both again. The disk's file steps aside under a conflict
        // name first and goes up under it; left in place, the next run
        // meets both again.
        const QString conflict = stepAsideOnDisk(folder, currentPath(local));
        if (conflict.isEmpty()) {
            qWarning().noquote() << "resolveDiskWins: the disk's file cannot step aside for the cloud's folder: "
                                        + quoted(currentPath(local));
            return false;
        }
        qWarning().noquote() << "resolveDiskWins: the disk's file is kept as " + quoted(conflict);
        local->setNewName(QString());
        moveTo(local, conflict);
    }
    dropBothEntries(folder, local, remote);
    if (!local->newName().isEmpty())
        moveTo(local, local->newName());
    // The cloud copy is gone: whatever the disk has goes up as new.
    local->setType(0);
    if (local->isFile() && folder->folderMode() == SyncFolder::UploadMode)
        return putBackInCloud(folder, local);
    if (local->isFile())
        return addUpload(folder, local, true) != nullptr;
    return addCreateRemoteFolder(folder, local, true) != nullptr;
}

bool SyncAnalyzer::cloudMakesFolderAt(SyncFolder* folder, const QString& path) const
{
    const SyncEventList* remote = folder->remoteEvents();
    for (int i = 0; i < remote->count(); ++i) {
        const SyncEvent* event = remote->at(i);
        if (event->type() == 0 && !event->isFile() && event->path() == path)
            return true;
    }
    return false;
}

bool SyncAnalyzer::resolveCloudWins(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    const bool renamedFile = remote->type() == 2 && remote->isFile();
    // A cloud rename carries no content, and a download of it recorded no
    // version of the document: it came down again on every run. The
    // document's update that follows the rename (taken out before its
    // entry goes) has the new content; a document only renamed has the
    // version last synchronised.
    const std::unique_ptr<SyncEvent> update(renamedFile ? takeUpdateFollowingRename(folder, remote) : nullptr);
    if (update)
        update->setEntry(nullptr);
    else if (renamedFile && remote->checksum().isEmpty() && remote->entry())
        remote->setChecksum(remote->entry()->mainChecksum());
    dropBothEntries(folder, local, remote);
    if (!remote->newName().isEmpty() && remote->type() == 2)
        moveTo(remote, remote->newName());
    if (remote->isFile())
        return addDownload(folder, update ? update.get() : remote, true) != nullptr;
    addCreateLocalFolder(folder, remote);
    return false;
}

SyncEvent* SyncAnalyzer::takeUpdateFollowingRename(SyncFolder* folder, const SyncEvent* rename)
{
    return folder->remoteEvents()->takeFirstWhere([rename](const SyncEvent* event) {
        return event->followsRename() && event->type() == 1 && event->cloudId() == rename->cloudId()
            && event->entry() == rename->entry();
    });
}

bool SyncAnalyzer::resolveRemovedTwice(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int)
{
    dropBothEntries(folder, local, remote);
    return false;
}

bool SyncAnalyzer::resolveAddRenameConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    if (!folder || !local || !remote || stopRightNow(folder->snapshot()))
        return false;
    if (cloudRenameGoesBack(folder, remote)) {
        // Upload-only: the disk is not touched (its new item took a conflict
        // name here before, and a folder's rename was carried out on it).
        local->setType(0);
        return renameBackThenSendDiskItem(folder, local, remote);
    }
    const QString conflict = conflictNameFor(folder, local->path());
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), local->path());
    if (absolute.isEmpty() || !Utility::changeFileName(absolute, QString(), conflict)) {
        // The disk item could not step aside: the cloud rename would land
        // on it, so nothing happens now and the next run meets both again.
        qWarning().noquote() << "resolveAddRenameConflict: cannot rename " + quoted(local->path());
        return false;
    }
    moveTo(local, conflict);
    addRenameLocal(folder, remote);
    if (local->isFile())
        return addUpload(folder, local, true) != nullptr;
    return addCreateRemoteFolder(folder, local, true) != nullptr;
}

bool SyncAnalyzer::cloudRenameGoesBack(SyncFolder* folder, const SyncEvent* remote) const
{
    return remote->entry()
        && UnseenVersion::whichStepsAside(folder->folderMode()) == UnseenVersion::Aside::CloudDocument;
}

bool SyncAnalyzer::renameBackThenSendDiskItem(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    // The renamed document or folder steps aside in the cloud, back to the
    // name the disk still knows it by, and the disk's item goes up under its
    // own name (a folder is made there; what it holds follows once it is).
    return renameBackThen(folder, remote, [&] {
        return local->isFile() ? addUpload(folder, local, false) : addCreateRemoteFolder(folder, local, false);
    });
}

bool SyncAnalyzer::resolveRenameAddConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    if (!folder || !local || !remote || stopRightNow(folder->snapshot()))
        return false;
    if (folder->folderMode() == SyncFolder::DownloadMode) {
        const QString conflict = conflictNameFor(folder, remote->path());
        // Nothing is renamed in the cloud here: the cloud's new item takes
        // the name on the disk, and the disk's renamed item steps aside
        // under the conflict name (refusing the cloud renames left the new
        // item out for good).
        const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), currentPath(local));
        if (absolute.isEmpty() || !Utility::changeFileName(absolute, QString(), conflict)) {
            qWarning().noquote() << "resolveRenameAddConflict: cannot rename " + quoted(currentPath(local));
            return false;
        }
        if (remote->isFile())
            return addDownload(folder, remote, true) != nullptr;
        addCreateLocalFolder(folder, remote);
        return false;
    }
    SyncRequest* first = renameAddChain(folder, local, remote);
    if (!first)
        return false;
    queueChain(first);
    return true;
}

SyncRequest* SyncAnalyzer::renameAddChain(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    const QString conflict = conflictNameFor(folder, remote->path());
    remote->setNewName(conflict);
    SyncRequest* first = addRenameRemoteItem(folder, remote, false);
    if (!first)
        return nullptr;
    SyncRequest* second = addRenameRemoteItem(folder, local, false);
    if (!second) {
        releaseUnqueued(first);
        return nullptr;
    }
    first->setNextRequest(second);
    moveTo(remote, conflict);
    if (folder->folderMode() == SyncFolder::UploadMode) {
        // Nothing comes down here: the cloud's item keeps its content under
        // the conflict name in the cloud (its refused download used to drop
        // both renames, so the disk's name never reached the cloud).
        return first;
    }
    if (!remote->isFile()) {
        addCreateLocalFolder(folder, remote);
        return first;
    }
    SyncRequest* download = addDownload(folder, remote, false);
    if (!download) {
        releaseUnqueued(first);
        return nullptr;
    }
    second->setNextRequest(download);
    return first;
}

bool SyncAnalyzer::uploadBesideCloudVersion(SyncFolder* folder, SyncEvent* local, SyncEvent* remote)
{
    // The disk is the folder's source: its file keeps its name and is not
    // touched. The bytes another device wrote there meanwhile are nobody's
    // old version and stay in the cloud under a conflict name, for good.
    // The file's row (when it has one) goes with its upload, which lets go
    // of the document only once that has stepped aside: a chain that fails
    // before gives the row back as it was, so a save while the folder waits
    // for its retry meets the other version again (without the row it went
    // up as a new file over it). A file new on both sides has no row: a
    // failed rename meets both versions again at the next run.
    SnapshotEntry* known = local->entry() ? local->entry() : remote->entry();
    if (known && !known->isFile())
        known = nullptr;
    remote->setEntry(nullptr);
    remote->setNewName(conflictNameFor(folder, remote->path()));
    SyncRequest* aside = addRenameRemoteItem(folder, remote, false);
    if (!aside)
        return false;
    local->setEntry(known);
    local->setType(0);
    auto* up = qobject_cast<SyncRequestUpload*>(addUpload(folder, local, false));
    if (up)
        up->goUpBesideCloudVersion();
    return queueChainThen(aside, up);
}

bool SyncAnalyzer::diskFolderHoldsName(SyncFolder* folder, const SyncEvent* remote)
{
    if (folder->folderMode() == SyncFolder::UploadMode || remote->type() != 0 || !remote->isFile())
        return false;
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), remote->path());
    return !absolute.isEmpty() && QFileInfo(absolute).isDir();
}

bool SyncAnalyzer::downloadBesideLocalFolder(SyncFolder* folder, SyncEvent* remote)
{
    if (folder->folderMode() == SyncFolder::DownloadMode)
        return downloadInPlaceOfLocalFolder(folder, remote);
    // The service keeps a folder and a document of one name side by side
    // (another device replaced a folder with a file while the disk gave it a
    // new file, and the folder went up again); the disk holds only one. The
    // folder keeps the name on both sides and the document steps aside
    // under a conflict name in the cloud, then comes down: a download onto
    // the folder failed on every run.
    remote->setNewName(conflictNameFor(folder, remote->path()));
    SyncRequest* aside = addRenameRemoteItem(folder, remote, false);
    if (!aside)
        return false;
    moveTo(remote, remote->newName());
    return queueChainThen(aside, addDownload(folder, remote, false));
}

bool SyncAnalyzer::downloadInPlaceOfLocalFolder(SyncFolder* folder, SyncEvent* remote)
{
    // A download-only folder takes the cloud's side, and another device
    // replaced a folder with a file of its name; the disk kept the folder
    // (it removes nothing for the cloud), and the download onto it failed
    // on every run. The folder, changed or not, steps aside under a conflict
    // name with all it holds and stays the disk's alone: this mode removes
    // nothing of the disk's for the cloud, not even into the trash. The
    // file comes down under its name.
    const QString path = remote->path();
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
    if (absolute.isEmpty())
        return false;
    SnapshotEntry* entry = folder->findEntry(path);
    if (entry && entry->isFile())
        entry = nullptr;
    folder->unwatchPath(absolute, false, true);
    const QString conflict = stepAsideOnDisk(folder, path);
    if (conflict.isEmpty()) {
        qWarning().noquote() << "downloadInPlaceOfLocalFolder: the folder cannot step aside: " + absolute;
        folder->watchPath(path, true);
        remote->setFailed(true);
        return false;
    }
    qWarning().noquote() << "downloadInPlaceOfLocalFolder: the disk's folder is kept as " + quoted(conflict);
    if (entry)
        removeFolderEntryFromParent(entry, entry->parent(), folder->snapshot(), true);
    return addDownload(folder, remote, true) != nullptr;
}

bool SyncAnalyzer::resolveStandardConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote,
                                           int code)
{
    if (!folder || !local || !remote || stopRightNow(folder->snapshot()))
        return false;
    // Two versions of one file where the cloud's steps aside in the cloud
    // (upload-only): the disk's row stays with its upload until then.
    if (local->isFile() && remote->isFile() && code != 6
        && UnseenVersion::whichStepsAside(folder->folderMode()) == UnseenVersion::Aside::CloudDocument)
        return uploadBesideCloudVersion(folder, local, remote);
    const QString localPath = code == 6 ? currentPath(local) : local->path();
    const QString conflict = conflictNameFor(folder, localPath);
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), localPath);
    dropEntry(folder, local->entry() ? local->entry() : remote->entry());
    local->setEntry(nullptr);
    remote->setEntry(nullptr);

    auto upLocal = [&]() {
        local->setType(0);
        return local->isFile() ? addUpload(folder, local, true) != nullptr
                               : addCreateRemoteFolder(folder, local, true) != nullptr;
    };
    // The disk's item takes the conflict name inside its directory.
    auto stepAside = [&]() {
        if (absolute.isEmpty() || !Utility::changeFileName(absolute, QString(), conflict)) {
            qWarning().noquote() << "resolveStandardConflict->Failed rename conflict: " + quoted(absolute)
                                        + "->" + quoted(conflict);
            return false;
        }
        qWarning().noquote() << "resolveStandardConflict->Success rename conflict: " + quoted(absolute)
                                    + "->" + quoted(conflict);
        return true;
    };
    auto downRemote = [&]() {
        if (remote->isFile())
            return addDownload(folder, remote, true) != nullptr;
        addCreateLocalFolder(folder, remote);
        return false;
    };

    // The disk's item was removed before the two were weighed: nothing here
    // steps aside, and the cloud's comes down (it was dropped with the failed
    // step aside, and waited for a full run).
    const QFileInfo onDisk(absolute);
    if (folder->folderMode() != SyncFolder::UploadMode && !absolute.isEmpty() && !onDisk.exists()
        && !onDisk.isSymLink())
        return downRemote();

    switch (folder->folderMode()) {
    case SyncFolder::UploadMode:
        // The service keeps a folder and a document of one name side by
        // side: where the two differ in type the disk's item goes up beside
        // the cloud's, which an upload-only folder never removes. (Two
        // files were settled above.)
        return upLocal();
    case SyncFolder::DownloadMode:
        // The cloud wins, but a download never replaces a file the snapshot
        // does not know (the entry was just dropped): the disk's version goes
        // to the trash first, where the user can still restore it. Without
        // that the download was refused on every run and the folder never
        // settled.
        // A disk file that a carried cloud folder rename brought onto the
        // cloud file's name was written elsewhere: it steps aside under a
        // conflict name and stays, the disk's alone.
        if (local->isFile() && remote->isFile() && takeCarriedNewFile(folder, localPath)) {
            const QString aside = stepAsideOnDisk(folder, localPath);
            if (aside.isEmpty())
                return false;
            qWarning().noquote() << "resolveStandardConflict: the disk's file a folder rename brought here is kept as "
                                        + quoted(aside);
        } else if (local->isFile() && remote->isFile()) {
            if (absolute.isEmpty() || !trashOrDelete(folder, absolute))
                return false;
        } else if (local->isFile() != remote->isFile() && !stepAside()) {
            // A file and a folder: the disk's item, with all it holds, steps
            // aside under a conflict name, so that the cloud's can come down.
            return false;
        }
        return downRemote();
    default:
        break;
    }
    if (!stepAside())
        return false;
    if (code == 6)
        moveTo(local, local->newName());
    moveTo(local, conflict);
    const bool down = downRemote();
    const bool up = upLocal();
    return down || up;
}
