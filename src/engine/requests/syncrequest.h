#ifndef SYNCREQUEST_H
#define SYNCREQUEST_H

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QuorvelRequest;
class QuorvelUnthreaded;
class Snapshot;
class SnapshotEntry;
class SyncFolder;

// One remote operation of the sync engine for one item of a sync folder: an
// upload, a download, a removal or rename in the cloud, the creation of a
// cloud folder or of the sync folder's own cloud path. The analyzer builds
// requests, the controller runs one at a time on the sync thread and learns
// the outcome from syncRequestComplete / syncRequestFailed (or a false
// execute(), which emits nothing).
//
// Ownership: the request does not own the client, the folder or the
// snapshot entries. The outstanding request object of the client or of a
// transfer manager belongs to whoever created it; this request only holds a
// guarded pointer to it, cancels it through its creator when aborted, and
// on destruction hands one that is still alive to deleteLater(), so a
// request freed by its creator in the meantime is never freed twice. A
// follow-up request belongs to this request and goes with it.
class SyncRequest : public QObject
{
    Q_OBJECT

public:
    enum Type {
        Upload = 0,
        Download = 1,
        RemoveFile = 2,
        RemoveFolder = 3,
        CreateRemoteFolder = 4,
        CreateRootFolder = 5,
        RenameFolder = 6,
        RenameFile = 7
    };

    enum ErrorCode {
        NoError = 0,
        GeneralError = 1,
        InternetConnectionLost = 2,
        DriveWriteLocked = 3,
        DriveNotFound = 4,
        DriveFull = 5,
        FolderExists = 6,
        NotFound = 7,
        ParentIdMissing = 8,
        FileNotFound = 9,
        NameTooLong = 10,
        AuthenticationFailure = 11,
        FollowedShareNotFound = 12,
        // The local disk takes no more bytes (a download failed to write).
        LocalDiskFull = 13,
        // No failure: the disk overtook the request. It changed the file
        // while its upload sent it (the newer content is to go up instead),
        // or moved the folder a download was to write into (the file comes
        // down where the folder went).
        Overtaken = 14,
        // A download brought other bytes than the version it was sent for:
        // the cloud's document was written again meanwhile (or the transfer
        // spoilt them, which the controller tells apart).
        OtherVersion = 15,
        // The local folder a download goes into takes no new file (its
        // permissions, a read-only file system): tried again once it does.
        FolderNotWritable = 16
    };
    Q_ENUM(ErrorCode)

    SyncRequest(int type, QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                SnapshotEntry* entry, SnapshotEntry* parentEntry, QObject* parent = nullptr);
    ~SyncRequest() override;

    const QString& path() const { return m_path; }
    // Whether any request alive now stands for path in folder: false means
    // no queue holds one, true that one may.
    static bool anyAt(const SyncFolder* folder, const QString& path);
    // The service's answer that the item asked for is not there (a cut or
    // refused answer says nothing of that).
    static bool isNotFoundText(const QString& errorText);
    SyncFolder* syncFolder() const { return m_syncFolder; }
    SnapshotEntry* entry() const { return m_entry; }
    SnapshotEntry* parentEntry() const { return m_parentEntry; }
    int type() const { return m_type; }
    ErrorCode errorCode() const { return m_errorCode; }
    int status() const { return m_status; }
    qint64 size() const { return m_size; }
    qint64 completed() const { return m_completed; }
    const QDateTime& modified() const { return m_modified; }
    SyncRequest* nextRequest() const { return m_nextRequest; }
    // The last request of the chain this one starts: a follow-up goes
    // behind whatever already follows it.
    SyncRequest* lastInChain();
    // The item at from took the name to before this request (and those
    // chained behind it) ran: those acting on from, or on something inside
    // it, act on to (or inside it) instead.
    void followRename(const QString& from, const QString& to);

    // A follow-up that runs when this request succeeds; this request owns it.
    void setNextRequest(SyncRequest* next);

    // The chain this request belongs to ends without running through (a
    // request failed, before or after the service acted, or the chain was
    // dropped): each entry that its requests took and did not settle is
    // as it was before the chain was planned, free again, and an entry a
    // request made for itself goes (unless it reached the cloud). A
    // request that settled keeps what it recorded: the service did it.
    // Once per chain, whichever of its requests asks.
    void giveBack();
    // A failed request that may be sent again as it is, unchanged: a lone
    // upload. A rename has given its entry back, and a chain would run its
    // settled requests again.
    bool runsAgainAsIs() const;

    bool isFolderRequest() const;
    bool isCloudWriting() const;
    bool isDownload() const { return m_type == Download; }
    // All that is left of the request is local and its own: the bytes are
    // in and checked, and it waits for the disk to make them durable
    // before it moves its file into place (see settling()).
    bool isSettling() const { return m_settling; }
    // The request of this chain now on the wire has gone a while without a
    // byte from the service (TransferStall::waitingNoticeAfter()): it
    // touches nothing but its own item until its answer or its limit, so
    // other work goes on beside it (see waitingForAnswer()).
    bool isWaitingForAnswer() const;
    // Whether two requests of one folder stand for the same item, or one
    // for an item inside the other's: such a pair never runs at once.
    static bool overlaps(const SyncRequest* a, const SyncRequest* b);
    // Pause: a transfer of the API client on its way is dropped and the
    // request waits to be sent again as it is (status 0) on the resume;
    // false when it is not one (the managers pause their own).
    bool holdForPause();
    bool hasError() const { return m_errorCode != NoError; }
    void setModified(const QDateTime& modified) { m_modified = modified; }
    void setEntry(SnapshotEntry* entry) { m_entry = entry; }
    void setErrorCode(ErrorCode code) { m_errorCode = code; }
    // The request met a cloud state it could not settle alone (a version or
    // an item another device made meanwhile): its folder is to be listed
    // again once its requests have ended.
    // Who a conflict copy made by this request is named after
    // ("Conflicted from <who> ..." with from set).
    void setConflictOwner(const QString& who, bool from);
    // A free conflict name, in the item's own directory, for the item at a
    // path relative to the folder.
    QString conflictCopyName(const QString& relativePath) const;
    bool wantsFreshListing() const { return m_freshListing; }
    void askForFreshListing() { m_freshListing = true; }

    // What the request does, as the window shows it: "Waiting for the
    // service's answer" while it waits (isWaitingForAnswer()).
    QString activityText() const;
    QString actionText() const;
    static QString activityText(int type);
    static QString actionText(int type);

    // The error code that a failed answer stands for (see onFailed).
    static ErrorCode mapFailure(int type, int folderType, bool internetConnectionLost,
                                bool driveWriteLocked, bool authenticationFailure,
                                const QString& errorText);

    // Cancels from outside: NoError cancels silently, any other code reports
    // the failure with that code.
    void abortWithError(ErrorCode error);

    SnapshotEntry* addFolderEntryToParent(const QString& folderId, const QFileInfo& info,
                                          SnapshotEntry* parent, SyncFolder* folder,
                                          bool createIdFile);
    SnapshotEntry* addFileEntryToParent(qint64 size, const QString& name, const QDateTime& modified,
                                        SnapshotEntry* parent, Snapshot* snapshot);
    void removeSnapshotEntryFromParent(Snapshot* snapshot, SnapshotEntry* parent,
                                       SnapshotEntry* entry, bool adjustTotals);

    // The name with each character the service refuses replaced by "_";
    // empty when the service takes the name as it is.
    static QString cleanedName(const QString& name);
    // The folder that holds path, as a path in the sync folder (empty at
    // its top): in a followed share, the path a level is listed by.
    static QString parentPathOf(const QString& path);
    // True when another row beside the entry holds the name: a document
    // the cloud keeps though the disk removed it (an upload-only folder).
    // A cleaned name must not take it, or the cloud's document would be
    // stored over.
    static bool nameHeldBeside(const SnapshotEntry* entry, const QString& name);

public slots:
    virtual bool execute();
    virtual void abortRequest();

    void onFailed(bool internetConnectionLost, bool driveWriteLocked, bool authenticationFailure,
                  QString errorCode);
    void onFailed(SyncRequest::ErrorCode error, bool sendEmit = true);

signals:
    void progress(SyncRequest* request, qlonglong completed, qlonglong total);
    void syncRequestComplete(SyncRequest* request);
    void syncRequestFailed(SyncRequest* request);
    // A folder's entry is about to be freed with its subtree; whatever else
    // points into it has to go first.
    void entriesLeaving(SyncRequest* request, SnapshotEntry* top);
    // The request became settling: it needs no connection any more and
    // touches nothing but its own staging file and target until its
    // outcome, so another download may start beside it.
    void settling(SyncRequest* request);
    // The request (or the one of its chain on the wire) began to wait for
    // the service's answer: the controller may start other work beside it.
    void waitingForAnswer(SyncRequest* request);

protected:
    // Records the outstanding request object.
    void setRequest(QuorvelRequest* request);
    QuorvelRequest* request() const;
    // Cancels the outstanding request through its creator and forgets it.
    void cancelRequest();
    // Cancels through the component that made the request object: the API
    // client here; the transfers override it for the managers' requests.
    virtual void cancelThroughCreator(QuorvelRequest* request);
    // Whether the request now on the wire is a transfer of the API client
    // that a pause is to drop (see holdForPause()).
    virtual bool pausesWithApiClient() const { return false; }

    // The rename of a cloud folder (parentId holds it) to name, sent in
    // the followed share when the sync folder is one, else in the drive.
    QuorvelRequest* sendFolderRename(const QString& parentId, const QString& folderId, const QString& name);

    // Ends a success: status 2, then the follow-up request if there is one.
    void complete();
    // The request took its entry only after it was built (made, when it
    // made the entry itself: given back, such an entry goes again).
    void holdEntry(bool made);
    void setStatus(int status) { m_status = status; }
    // Marks the request settling (or not) and tells the controller.
    void setSettling(bool nowSettling);
    // The item took another name on disk while the request ran.
    void setPath(const QString& path);
    void setSize(qint64 size) { m_size = size; }
    void setCompleted(qint64 completed) { m_completed = completed; }
    void setEntryState(int state);

    // Finds the entry at path or makes it under its parent entry (make, then
    // fallback). False after an early failure (NotFound without a parent
    // entry, GeneralError when nothing could be made); nothing is emitted.
    bool findOrMakeEntry(const char* parentWarning,
                         const std::function<SnapshotEntry*(SnapshotEntry* parent)>& make,
                         const std::function<SnapshotEntry*()>& fallback);

    // The entry at path looked up again: removed when it never reached the
    // cloud (no cloud id), otherwise kept with state 3 and its last-synced
    // name; not there, whatever is at path goes. Used by the aborts.
    void releaseEntry();
    // The entry the request marked as on its way, no longer at its path (a
    // folder above it took another name meanwhile): released as above when
    // the snapshot still holds it, or no later look at its folder would take
    // the item up again (it stays marked busy).
    void releaseLostEntry(SnapshotEntry* held);
    // A folder id that names a folder in the cloud (not empty, not the
    // "createme" marker of a folder still to be created).
    static bool isCloudFolderId(const QString& id);
    // The local directory that holds the entry (through the checked join)
    // and its relative path; false when a name on the way is unsafe.
    bool parentDirOf(const SnapshotEntry* entry, QString* parentPath, QString* dir) const;

    // The local path of a relative path of the sync folder, through the
    // checked join; false (and an empty path) when a segment is unsafe.
    bool localPathOf(const QString& relativePath, QString* localPath) const;

    QuorvelUnthreaded* apiClient;
    SnapshotEntry* m_entry;
    SnapshotEntry* m_parentEntry;
    SyncFolder* m_syncFolder;

private:
    // What the entry a request took was when the request was planned.
    struct EntryHold
    {
        SnapshotEntry* entry = nullptr;
        QString name;
        QString iname;
        QString newName;
        int state = 0;
        bool made = false;
    };
    static EntryHold holdOf(SnapshotEntry* entry, bool made);
    // The held entry, looked up by the request's path or by its planned
    // name, never through the pointer alone: it may have left the tree.
    bool stillHolds(const EntryHold& hold) const;
    void restore(const EntryHold& hold);

    void relayNext();
    void unrelayNext();
    void onWaitingForAnswer(bool waiting);
    // Removed when it never reached the cloud, otherwise state 3 and its
    // last-synced name.
    void release(SnapshotEntry* entry);

    QPointer<QuorvelRequest> m_request;
    QString m_path;
    int m_type;
    ErrorCode m_errorCode = NoError;
    int m_status = 0;
    qint64 m_size = 0;
    QDateTime m_modified;
    qint64 m_completed = 0;
    SyncRequest* m_nextRequest = nullptr;
    // The request this one follows in its chain.
    QPointer<SyncRequest> m_previous;
    EntryHold m_hold;
    // Its own work succeeded (a failure behind it sets its status to 3).
    bool m_settled = false;
    bool m_givenBack = false;
    bool m_freshListing = false;
    bool m_settling = false;
    bool m_waiting = false;
    QString m_conflictOwner = QStringLiteral("unknown");
    bool m_conflictFrom = true;
    QMutex m_mutex;
};

Q_DECLARE_METATYPE(SyncRequest*)

#endif // SYNCREQUEST_H
