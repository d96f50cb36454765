#ifndef SYNCREMOTEMANAGER_H
#define SYNCREMOTEMANAGER_H

#include "engine/controllers/listingpages.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CloudFolder;
class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;
class SyncRequest;

// Lists the cloud side of sync folders, one cloud folder (one level of the
// tree) at a time, through the sync-side API client. Each level is handed
// over with folderFetched; the controller analyses it and asks for the next
// one. One sync folder is listed at a time; others that ask meanwhile wait,
// oldest first, and are taken up as soon as the current level ends, so
// several folders' listings interleave level by level.
//
// Answers are told apart by the request that asked for them: every level
// sends its requests with a parent entry of its own, and the client's
// listing signals carry it back, so a listing that another user of the
// client asked for is ignored. Failures come from the request's own
// failure signal.
//
// A fetch always ends: an answer without a folder id, a page size of 0 or
// a page that makes no progress ends it with a failure.
//
// Lives on the sync thread. abortAll and resetAborted may be called from
// another thread; they are then carried out on the manager's own thread.
class SyncRemoteManager : public QObject
{
    Q_OBJECT

public:
    SyncRemoteManager(QuorvelUnthreaded* apiClient, QObject* parent = nullptr);
    ~SyncRemoteManager() override;

    bool executeNextFetch(SyncFolder* folder, bool announceComplete);
    bool executeFolderFetch(CloudFolder* folder);
    void executeSuccess();
    void resetManager();
    bool createRoot(SyncFolder* folder);
    bool executeFavoriteFetch(const QString& favoriteId, CloudFolder* folder);
    void executeFavoriteListFetch();
    void executeFavoriteItemsFetch(const QString& favoriteId, const QString& folderId,
                                   const QString& relativePath, int offset, int count);
    void stopFetch(SyncFolder* folder);
    bool abortAll();

    SyncFolder* currentFolder() const { return m_currentFolder; }
    // The cloud id of the folder's level being listed (or waiting to be),
    // empty when none is.
    QString levelInFlight(const SyncFolder* folder) const;
    // Whether a request of this device that changes the cloud folder of the
    // id is under way in the sync folder: a listing of that level waits.
    void setOwnChangeCheck(std::function<bool(SyncFolder*, const QString&)> check)
    {
        ownChangeUnderWay = std::move(check);
    }
    static const int kOwnChangeLookMs = 50;
    static const int kMostOwnChangeWaitMs = 60000;
    const QList<SyncFolder*>& waitingFolders() const { return m_waitingFolders; }
    bool isAborted() const { return m_aborted; }

    // Page size asked for; the service's own page size is used after the first page.
    static const int pageSize = 1000;

signals:
    void remoteFetchComplete(SyncFolder* folder);
    void folderFetched(SyncFolder* folder, CloudFolder* cloudFolder, SnapshotEntry* entry);
    void folderFetchFailed(SyncFolder* folder, bool internetconnectiondown, bool driveLocked,
                           bool folderDoNotExist, bool authenticationfailure);

public slots:
    void onCreateRoot(SyncRequest* request);
    void onCreateRootFailed(SyncRequest* request);
    void onGetAllFavorites(QDomElement element);
    void onGetAllFavoritesFailed(bool internetDown, bool other, bool authenticationFailure);
    void onGetFavoriteFolder(QDomElement element, int totalResult, int startIndex, int itemsPerPage);
    void onGetFavoriteFolderFailed(bool internetConnection, bool driveNoteFound,
                                   bool authenticationerror, bool favoriteNotFound);
    void onGetRootFolder(QDomElement element, SnapshotEntry* empty, QString id);
    void onGetRootFolderFailed(bool internetDown, bool driveWriteLocked, bool authenticatefailure,
                               QString errorText = QString());
    void onFolderItemsFetched(QDomElement element, SnapshotEntry* parentEntry, int totalResult,
                              int startIndex, int itemsPerPage, QString folderId);
    void onFolderFoldersFetched(QDomElement root, SnapshotEntry* parentEntry, QString folderId);
    void onFolderFetchFailed(bool internetConnection, bool driveWriteLocked,
                             bool authenticatefailure, QString errorText = QString());
    void resetAborted();

private:
    enum class Phase { Idle, RootLookup, Level, FavoriteList, FavoriteItems };

    bool isStopped() const;
    static QString levelId(const SyncFolder* folder, const CloudFolder* level);
    // The level is listed once no change of this device to it is under
    // way; true while it waits (it looks again shortly).
    bool waitsForOwnChange(CloudFolder* level);
    // Ends the current fetch: the manager goes idle, then the signal.
    void failCurrent(bool internetDown, bool driveLocked, bool notFound, bool authentication);
    // A listing request of the phase failed; "not found" only when the
    // service answered so: a cut, refused or failed answer is a failed
    // listing, never a folder that is gone.
    void listingFailed(Phase phase, const char* slot, bool internetDown, bool driveWriteLocked,
                       bool authenticationFailure, const QString& errorText);
    void endSilently();
    void forgetUnboundRoot();
    void cancelLevelRequests();
    QuorvelRequest* sendItemsPage(const QString& folderId, int offset, int count);
    void watchFailure(QuorvelRequest* request, bool rootLookup);
    bool isOwnAnswer(SnapshotEntry* parentEntry) const;
    bool takeFavoriteAnswer(Phase phase);
    // Takes a page of the level's listing; a page that does not fit fails
    // the folder's fetch, a restart is the caller's to ask for.
    ListingPages::Outcome takePage(const QDomElement& page, const char* slot);
    // A listing request of the phase was answered with something the client
    // could not read: the fetch fails, to be tried again later.
    void unreadableListing(Phase phase);
    QString levelName() const;
    // The element of the answer that stands for the folder's cloud path:
    // each segment a direct child of the one before, from the drive root.
    static QDomElement exactPathElement(const QDomElement& root, const QStringList& segments);

    // Guarded: the client may go first when both belong to the controller.
    QPointer<QuorvelUnthreaded> apiClient;
    QPointer<QuorvelRequest> foldersRequest;
    QPointer<QuorvelRequest> itemsRequest;
    QPointer<SyncRequest> createRootRequest;
    SyncFolder* m_currentFolder = nullptr;
    QList<SyncFolder*> m_waitingFolders;
    bool m_aborted = false;

    Phase m_phase = Phase::Idle;
    // The detached "temp" parent entry of the level in flight.
    std::unique_ptr<SnapshotEntry> m_levelEntry;
    bool m_foldersDone = false;
    bool m_itemsDone = false;
    // The pages of the level's documents received so far.
    ListingPages m_pages;
    QPointer<QuorvelRequest> favoriteRequest;
    std::function<bool(SyncFolder*, const QString&)> ownChangeUnderWay;
    bool m_waitingForOwnChange = false;
    QElapsedTimer m_ownChangeWait;
};

#endif // SYNCREMOTEMANAGER_H
