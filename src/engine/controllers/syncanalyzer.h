#ifndef SYNCANALYZER_H
#define SYNCANALYZER_H

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QObject>
#include <QString>

#include <functional>

#include "engine/controllers/analyzerrequest.h"
#include "engine/controllers/localdirectory.h"

namespace LocalChange {
class LocalClock;
}

class CloudDrive;
class CloudFileInfo;
class CloudFolder;
class QuorvelUnthreaded;
class Snapshot;
class SnapshotEntry;
class SyncEvent;
class SyncFolder;
class User;

// Compares one level of a sync folder at a time (the cloud listing of a
// folder, its snapshot entry and the local directory), turns the differences
// into sync events, settles them and turns the outcome into requests in the
// controller's queues or into operations on the local disk.
//
// Lives on the sync thread; only stop() may be called from another thread.
// The mutex guards the stop flag and the snapshot totals; it is held while
// the request lists are searched and never while the disk, the database or a
// signal is touched.
//
// The class is implemented over several files, one per job:
//   syncanalyzer.cpp             set-up, stop checks, local checksums
//   syncanalyzer_remote.cpp      the remote pass
//   syncanalyzer_local.cpp       the local pass
//   syncanalyzer_resolve.cpp     entry points and the order of the passes
//   syncanalyzer_conflicts.cpp   conflict resolution
//   syncanalyzer_encrypted.cpp   comparing a local file with an encrypted document
//   syncanalyzer_builders.cpp    request builders
//   syncanalyzer_dispatch.cpp    one event to its builder or local action
//   syncanalyzer_queues.cpp      duplicate checks and queue clean-up
//   syncanalyzer_localactions.cpp  renames, creations and removals on disk
//   syncanalyzer_removal.cpp     what a local removal may take, and the trash
//   syncanalyzer_entries.cpp     snapshot upkeep
class SyncAnalyzer : public QObject
{
    Q_OBJECT

public:
    // Live requests up to these sizes go to the small-files queue.
    static const qint64 SmallUploadLimit = 9999999;
    static const qint64 SmallDownloadLimit = 99999999;

    SyncAnalyzer(QuorvelUnthreaded* apiClient, User* user, QObject* parent = nullptr);

    // Whether the file on disk is still what the snapshot recorded: size
    // and time, the digest when the time cannot tell.
    bool isUnchangedSinceSync(SyncFolder* folder, SnapshotEntry* entry, const QFileInfo& file);

    void init(QList<SyncRequest*>* fileRequests, QList<SyncRequest*>* folderOperationRequests,
              QList<SyncRequest*>* runningRequests, QList<SyncRequest*>* smallFileRequests);

    // ---- Stopping ----
    bool stop();
    bool stopRightNow(Snapshot* snapshot);
    // A stop asked for while no analysis ran (a lost connection after a
    // run's end) belongs to the work that ended: the next analysis begins
    // clear of it instead of abandoning its level.
    void settleStopOfEndedWork();
    // Whether a stop holds that no analysis has cleared yet; asking does
    // not count as a check that saw it.
    bool isStopped();

    // ---- Entry points ----
    bool Analyze(SyncFolder* folder, CloudFolder* cloudFolder, SnapshotEntry* levelEntry);
    bool AnalyzeLocal(SyncFolder* folder, SnapshotEntry* levelEntry);
    bool ResolveSyncFolder(SyncFolder* folder);

    // ---- The two passes ----
    bool analyzeRemote(SyncFolder* folder, SnapshotEntry* levelEntry, CloudFolder* listing);
    bool analyzeRemoteFolders(SyncFolder* folder, SnapshotEntry* levelEntry, CloudFolder* listing);
    // One level's directory as read for a pass. A level whose directory
    // lies outside the sync folder is not read; one that cannot be read
    // whole is left alone on both sides for the run.
    struct LevelRead {
        enum Outcome { Read, Outside, Unreadable };
        Outcome outcome = Outside;
        QString dir;
        LocalListing listing;
    };
    // Reads the level's directory; an unreadable one is named to the user
    // once (localItemUnreadable).
    LevelRead readLevel(SyncFolder* folder, SnapshotEntry* levelEntry);
    // The passes read the level themselves unless given what was read.
    bool runLocalPass(SyncFolder* folder, SnapshotEntry* levelEntry, CloudFolder* cloudFolder,
                      bool live, const LevelRead* level = nullptr);
    bool analyzeLocalFolders(SyncFolder* folder, SnapshotEntry* levelEntry,
                             CloudFolder* cloudFolder, bool live, const LevelRead* level = nullptr);
    // Whether the file at absolute is there and cannot be read, which
    // leaves it out of the pass (named to the user once).
    bool passOverUnreadableFile(SyncFolder* folder, const QString& absolute);
    // Whether a cloud change would act in a folder the disk will not let
    // the client read, or replace a file it cannot read: such a change is
    // not carried out (named to the user once) and is met again by the run
    // after the disk lets it be read.
    bool landsWhereUnreadable(SyncFolder* folder, const SyncEvent* event);

    // ---- Conflicts ----
    bool resolveConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveStandardConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote,
                                 int code);
    bool resolveAddRenameConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    // Whether a cloud rename onto the name of a disk item that changed (new
    // or rewritten) is taken back rather than carried to the disk: in an
    // upload-only folder the disk's names win.
    bool cloudRenameGoesBack(SyncFolder* folder, const SyncEvent* remote) const;
    // The renamed cloud item takes back the name the disk knows it by, then
    // the disk's item goes up under its own name, in one chain.
    bool renameBackThenSendDiskItem(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    bool resolveRenameAddConflict(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    // The renames (and the download) that give a disk rename the name of a
    // new cloud item, which steps aside under a conflict name: not queued.
    SyncRequest* renameAddChain(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    // An upload-only folder's file written (or made) on both sides: the
    // cloud's version steps aside under a conflict name there, then the
    // disk's goes up under its own name; queued.
    bool uploadBesideCloudVersion(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    // Whether a two-way or download-only folder's new cloud document has a
    // name a folder on the disk holds.
    static bool diskFolderHoldsName(SyncFolder* folder, const SyncEvent* remote);
    // Two-way: such a document takes a conflict name in the cloud and comes
    // down under it. Download-only: downloadInPlaceOfLocalFolder. Queued.
    bool downloadBesideLocalFolder(SyncFolder* folder, SyncEvent* remote);
    // The disk's folder goes if all it holds is what the last sync saw, or
    // else steps aside under a conflict name; the document comes down
    // under its own name.
    bool downloadInPlaceOfLocalFolder(SyncFolder* folder, SyncEvent* remote);
    // A new cloud item under the name a disk rename took, out of the
    // folder's pending cloud events; null when there is none.
    SyncEvent* takeNewCloudItemNamed(SyncFolder* folder, const SyncEvent* local);
    // An upload-only folder's new disk file, out of the folder's pending
    // disk events, whose name the service refuses and cleans to the name of
    // this new cloud document; null when there is none.
    SyncEvent* takeNewDiskFileCleanedTo(SyncFolder* folder, const SyncEvent* remote);
    // Upload-only: the cloud's event of a document new at path, taken out of
    // the level's cloud events (null in other modes or when there is none).
    SyncEvent* takeCloudNewFileAt(SyncFolder* folder, const QString& path);
    // An upload-only folder's upload of a file the cloud removed or
    // replaced, after the rename back of a document another device renamed
    // onto its name (out of the pending cloud events), so that the upload
    // never replaces that document's bytes.
    bool putBackInCloud(SyncFolder* folder, SyncEvent* local);
    // Upload-only: an item another device renamed onto a name the disk
    // needs takes back the name the disk knows it by, then next (an upload
    // or a rename by that name) follows in the same chain.
    bool renameBackThen(SyncFolder* folder, SyncEvent* renamed, const std::function<SyncRequest*()>& next);
    // The chain (unqueued) that gives renamed back the name the disk knows
    // it by, after whatever holds that name in the cloud stepped aside;
    // null when an item of it is busy.
    SyncRequest* renameBackChain(SyncFolder* folder, SyncEvent* renamed);
    // Upload-only: the cloud's event of a synced file (or folder) another
    // device renamed onto path, taken out of the cloud events still to be
    // settled (null in other modes or when there is none).
    SyncEvent* takeCloudRenameOnto(SyncFolder* folder, const QString& path, bool isFile);
    // Upload-only: a cloud rename of a synced item onto the name the disk
    // gave another synced item, met before the disk's rename: the cloud's
    // item takes back its name, then the disk's rename follows in the same
    // chain. False (nothing taken) when no disk rename waits for the name.
    bool renameBackBeforeDiskRename(SyncFolder* folder, SyncEvent* cloudRename, bool* planned);
    // The update of a renamed document that follows its rename, out of the
    // folder's pending cloud events; null when there is none.
    SyncEvent* takeUpdateFollowingRename(SyncFolder* folder, const SyncEvent* rename);

    // ---- Request builders ----
    bool requestAlreadyInQueue(SyncFolder* folder, int type, SyncEvent* event,
                               QList<SyncRequest*>* list);
    // Queued or running requests the duplicate checks have looked at so far.
    qint64 queuedRequestsCompared() const { return m_queuedRequestsCompared; }
    SyncRequest* addUpload(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addDownload(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addCreateRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addRenameRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addRenameRemoteFile(SyncFolder* folder, SyncEvent* event, bool send);
    // The rename of the event's file or folder in the cloud.
    SyncRequest* addRenameRemoteItem(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addRemoveRemoteFile(SyncFolder* folder, SyncEvent* event, bool send);
    SyncRequest* addRemoveRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send);
    bool resolveEvent(SyncFolder* folder, SyncEvent* event, bool localChange);

    // ---- Operations on the local disk ----
    bool addRenameLocal(SyncFolder* folder, SyncEvent* event);
    void stepAsideFromRenameTarget(SyncFolder* folder, const QString& path, const QString& newName);
    // A document the cloud renamed onto the name of a folder the disk holds:
    // true when it took a conflict name on both sides instead.
    bool renameBesideLocalFolder(SyncFolder* folder, SyncEvent* event);
    // A live rename onto the name of a file the cloud removed that a
    // download-only folder kept: that file leaves the name to the rename.
    void yieldKeptNameToRename(SyncFolder* folder, SyncEvent* event, const QString& newName);
    // A download-only folder's file the cloud removed while renaming
    // another document onto its name: it steps aside under a conflict name
    // so the cloud's document can take the name. Decided here for a run's
    // listing (a removal whose name another document took) and for a live
    // rename onto the kept file's name alike; false when the folder keeps
    // the name (another mode, a busy entry, a disk that would not move it).
    bool leaveNameTakenInCloud(SyncFolder* folder, SnapshotEntry* kept, SnapshotEntry* parent);
    // The disk's files below a folder whose cloud rename was just carried
    // out that no sync has seen: the user put them under the old name, and
    // only the rename brought them to where they are now.
    void noteCarriedNewFiles(SyncFolder* folder, const QString& oldPath, const QString& newPath);
    // Whether the disk's file at path is one a carried rename brought there
    // (forgotten once asked).
    bool takeCarriedNewFile(SyncFolder* folder, const QString& path);
    // The entry of a cloud rename takes the new name, and what is planned
    // inside a renamed folder follows it.
    void takeCloudName(SyncFolder* folder, SnapshotEntry* entry, const QString& path, const QString& newName);
    bool addCreateLocalFolder(SyncFolder* folder, SyncEvent* event);
    // A download-only folder's file (or link) under the name of a new cloud
    // folder steps aside under a conflict name, its row dropped; false when
    // it is busy or could not move.
    bool makeRoomForCloudFolder(SyncFolder* folder, const QString& path, const QString& absolute);
    // The same for the folders that lead to a cloud item at path, where the
    // disk has a file in place of one of them (it removed a known folder and
    // put a file under its name); true when the way is clear or no file
    // stands in it.
    bool makeRoomOnTheWay(SyncFolder* folder, const QString& path);
    bool addRemoveLocalFolder(SyncFolder* folder, SyncEvent* event);
    bool addRemoveLocalFile(SyncFolder* folder, SyncEvent* event);

    // ---- Snapshot upkeep and helpers ----
    QString calculateChecksum(const QString& path, const QString& name, Snapshot* snapshot);
    // Files read whole for a digest by calculateChecksum, by every analyzer
    // of the process.
    static quint64 filesDigestedSoFar();
    // The digest of a file the disk has and the snapshot does not, checked
    // against the files the disk lost (a rename).
    QString newFileDigest(SyncFolder* folder, const QString& absolute, const QString& relative, qint64 size,
                          qint64 modifiedMs);
    SnapshotEntry* addFolderEntryToParent(const QString& folderId, const QFileInfo& info,
                                          SnapshotEntry* parent, const QString& syncFolderName);
    SnapshotEntry* addFileEntryToParent(CloudFileInfo* info, const QFileInfo& file,
                                        SnapshotEntry* parent, Snapshot* snapshot, bool flag);
    void removeFolderEntryFromParent(SnapshotEntry* entry, SnapshotEntry* parent,
                                     Snapshot* snapshot, bool remove);
    void removeFileEntryFromParent(SnapshotEntry* entry, SnapshotEntry* parent,
                                   Snapshot* snapshot);
    void removeRequestsAssociatedWith(SyncRequest* request);
    // Drops every request of the snapshot's folder but keep that points at
    // top or below it (its entry, its parent entry or its path): they go
    // before the entries they point at are freed, a running one aborted.
    void dropRequestsInside(Snapshot* snapshot, SnapshotEntry* top, SyncRequest* keep = nullptr);
    bool removeDir(SyncFolder* folder, const QString& path);
    // A look at the folder at localDir passed over the entry while a
    // request of it is queued or on its way: the folder is looked at again
    // once its requests are done. A stale busy mark with no request behind
    // it asks for nothing, or each look would ask for the next.
    void lookAgainAfterRequestOf(SyncFolder* folder, const SnapshotEntry* entry, const QString& localDir);
    // The folder at from was renamed to to on the disk and in the snapshot
    // (the cloud's name carried out here): every request of the folder,
    // queued or on its way, that acts inside it acts under the new name.
    void followFolderRename(SyncFolder* folder, const QString& from, const QString& to);

signals:
    void fileSizeToBig(CloudDrive* drive, QString path, qlonglong size);
    void sendRequest(SyncRequest* request);
    void driveNotFound(SyncFolder* folder);
    void driveIsFull(CloudDrive* drive, SyncFolder* folder);
    void driveIsWriteLocked(CloudDrive* drive, SyncFolder* folder);
    void decrementCountersAndDelete(SyncRequest* request);
    // The running request was dropped: nothing else would start the next.
    void runningRequestDropped(SyncFolder* folder);
    // A cloud change was left to a disk change still on its way: the folder
    // is to be listed again once its requests are done.
    void listingWanted(SyncFolder* folder);
    // A folder or file inside the sync folder cannot be read (relative path,
    // empty for the root): it is left as it is on both sides until it can.
    void localItemUnreadable(SyncFolder* folder, QString relativePath, bool isFolder);
    // The disk changed an item (relative path, as the disk left it) in a
    // way the followed share does not let this account change it (change:
    // a ShareAccess::Change): the disk is put back to what the cloud holds.
    // keptAs is where the disk's own version now is (a saved file's
    // conflict copy) or the name the item is back under (a rename); empty
    // for a removal. Once per refused change.
    void shareRefused(SyncFolder* folder, QString relativePath, bool isFolder, int change, QString keptAs);

private:
    // One of the controller's lists, by name, for log lines and look-ups.
    struct QueueCheck {
        QList<SyncRequest*>* list;
        const char* refusal;
    };
    // Runs the duplicate check over the lists in order; on the first hit
    // writes "<refusal><path in quotes>" and answers true.
    bool refusedByQueues(SyncFolder* folder, int type, SyncEvent* event,
                         std::initializer_list<QueueCheck> checks);
    bool anyRequestFor(SyncFolder* folder, SyncEvent* event, std::initializer_list<QueueCheck> checks);
    void beginAnalysis();
    bool driveRefuses(SyncFolder* folder, bool checkFull);
    // Ends a request that event replaces: a running one with the code why,
    // a waiting one dropped.
    void cancelRequest(SyncRequest* request, QList<SyncRequest*>* list, SyncEvent* event,
                       SyncRequest::ErrorCode why = SyncRequest::GeneralError);
    void queueRequest(SyncRequest* request, QList<SyncRequest*>* queue);
    SyncRequest* runningRequestOf(SnapshotEntry* entry) const;
    // A running request for an item below the relative path, or null.
    SyncRequest* runningRequestInside(SyncFolder* folder, const QString& path) const;
    void queueChain(SyncRequest* first);
    // Queues the chain of `head` with `next` after its last request and
    // answers true; without `next` (it could not be made) the head's chain
    // is given back unqueued and the answer is false.
    bool queueChainThen(SyncRequest* head, SyncRequest* next);
    void releaseUnqueued(SyncRequest* request);
    void dropEntry(SyncFolder* folder, SnapshotEntry* entry);
    // The disk's removal that the share refuses, undone from the cloud.
    void putBackOnDisk(SyncFolder* folder, SyncEvent* event);
    // Whether the share's access level refuses the disk's change of the
    // event (a ShareAccess::Change: a new version or a rename); in a
    // two-way folder the disk is put back then (the lock is let go for
    // that). Called with the lock held.
    bool refusedByShare(SyncFolder* folder, SyncEvent* event, int change, QMutexLocker& lock);
    // The disk's save over a file the share holds, which the share refuses
    // to take: the disk's version steps aside as a conflict copy (a new
    // file, which goes up) and the cloud's comes down under the name.
    void putSaveAside(SyncFolder* folder, SyncEvent* event);
    // The disk's rename that the share refuses: the item goes back to the
    // cloud's name, or, where that name is taken on the disk, the cloud's
    // item comes down under it and the renamed one goes up as new.
    void putRenameBack(SyncFolder* folder, SyncEvent* event);
    void dropBothEntries(SyncFolder* folder, SyncEvent* local, SyncEvent* remote);
    bool resolveSameItemAdded(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveCode3(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveCode7(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveRenamedUpdated(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveRenamedTwice(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveUpdatedRenamed(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveDiskWins(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveCloudWins(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    bool resolveRemovedTwice(SyncFolder* folder, SyncEvent* local, SyncEvent* remote, int code);
    QString conflictNameFor(SyncFolder* folder, const QString& path) const;
    // The disk's item at path takes a free conflict name in its directory;
    // answers that name, or an empty one when the item could not move.
    QString stepAsideOnDisk(SyncFolder* folder, const QString& path);
    // Whether a cloud event still to be settled adds a folder at path.
    bool cloudMakesFolderAt(SyncFolder* folder, const QString& path) const;
    QString localDigest(SyncFolder* folder, SyncEvent* local);
    QString cloudDigest(SyncEvent* local, SyncEvent* remote) const;
    QString cipherDigestOfLocal(SyncFolder* folder, SyncEvent* local);
    struct RemovalOutcome {
        bool gone = false;   // the directory is no more
        bool kept = false;   // something the cloud never had was left in place
        bool failed = false; // something that should have gone could not
    };
    RemovalOutcome removeKnownTree(SyncFolder* folder, SnapshotEntry* entry, const QString& absolute);
    // Whether the folder that would hold path is one the last sync saw and
    // the disk has removed since (its removal not taken up yet).
    bool parentRemovedHere(SyncFolder* folder, const QString& path, const QString& absolute);
    bool isUnchangedSinceSync(SyncFolder* folder, SnapshotEntry* entry, const QString& path,
                              qint64 size, qint64 modifiedMs, LocalChange::LocalClock* clock);
    bool keepLocalFile(SyncFolder* folder, SyncEvent* event, const QFileInfo& file);
    // A staging file at a level whose named files are `known`, with no
    // download of it under way, is removed when it is empty or holds the
    // version the last sync saw of its file.
    void removeLeftoverStagingFile(SyncFolder* folder, const QHash<QString, SnapshotEntry*>& known,
                                   const QString& levelDir, const QString& name);
    bool trashOrDelete(SyncFolder* folder, const QString& path);

    // Recursive: a request cancelled during a duplicate check reports its
    // failure at once, and the controller may call back into the analyzer.
    QRecursiveMutex mutex;
    bool stopped = false;
    // Whether a stop check has answered the current stop yet.
    bool stopSeen = false;
    User* user;
    QuorvelUnthreaded* apiClient;
    QList<SyncRequest*>* fileRequests = nullptr;
    QList<SyncRequest*>* smallFileRequests = nullptr;
    QList<SyncRequest*>* folderOperationRequests = nullptr;
    QList<SyncRequest*>* runningRequests = nullptr;
    qint64 m_queuedRequestsCompared = 0;
    // Per sync folder (by its local path), the disk's new files carried
    // along by a cloud folder rename.
    QHash<QString, QSet<QString>> carriedNewFiles;
    // The batch of cloud events being settled, while it is (its settled
    // slots empty).
    QList<SyncEvent*>* pendingCloudBatch = nullptr;
};

#endif // SYNCANALYZER_H
