#ifndef CLOUDSUBTREECHECK_H
#define CLOUDSUBTREECHECK_H

#include "engine/controllers/listingpages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QDomElement;
class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;

// Lists a cloud folder's whole subtree, one folder at a time, and compares
// each level with the snapshot entry of the same folder: answers whether
// the cloud holds only what this device last synchronised (every document
// known by id or name with the same content, every folder known by id).
// A folder removed on the disk is removed whole in the cloud only then;
// otherwise another device's new files would go with it.
//
// Made for one document (documentId set), it lists only the folder that
// holds it and answers whether that document is still the version the
// snapshot knew (or gone): a document is removed in the cloud only then.
// Given a name, only the document of that name is asked for (one request):
// an upload under that name replaces that one and no other.
//
// A listing it cannot read whole (unreadable, or a total that kept moving
// between pages) fails the check: that is no answer either way.
//
// Inside a followed share (inShare) the levels are listed as the share
// lists them, folders and documents in one feed, by their path in the
// share: the same rule for the owner's work as for another device's.
//
// Answers are told apart from other listings of the shared client by a
// detached entry of the check's own that the requests carry (in a share,
// by the request being answered). Ends with exactly one signal; abort()
// ends it silently.
class CloudSubtreeCheck : public QObject
{
    Q_OBJECT

public:
    CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId, SnapshotEntry* entry,
                      QObject* parent = nullptr);
    // The check of one document of the folder folderId, entry being the
    // snapshot entry of that folder.
    CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId, SnapshotEntry* entry,
                      const QString& documentId, QObject* parent = nullptr);
    CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId, SnapshotEntry* entry,
                      const QString& documentId, const QString& name, QObject* parent = nullptr);
    ~CloudSubtreeCheck() override;

    // Lists inside the followed share favoriteId; path is the checked
    // folder's path in the share (empty for its top).
    void inShare(const QString& favoriteId, const QString& path);

    void execute();
    void abort();

    static const int pageSize = 1000;

    // The cloud checksum of the document found new or changed, when it was
    // a document (empty for a folder or before the answer).
    const QString& unseenChecksum() const { return unseenMd5; }
    // That document's id, its name in the cloud (without the encrypted
    // ending) and whether it is stored encrypted: enough to rename it.
    const QString& unseenDocumentId() const { return unseenId; }
    const QString& unseenName() const { return unseenDocumentName; }
    bool unseenEncrypted() const { return unseenIsEncrypted; }

    // A known item the check of a subtree listed: the folder that holds it,
    // its own id and name, and its path in the sync folder.
    struct Seen
    {
        QString parentId;
        QString id;
        QString name;
        QString path;
    };
    // After a check of a subtree that found only known items: its documents,
    // and its folders below the top, each folder listed before what it holds.
    const QList<Seen>& seenDocuments() const { return documentsSeen; }
    const QList<Seen>& seenFolders() const { return foldersSeen; }

signals:
    // knownOnly: nothing in the subtree is new or changed since the last sync.
    void checked(bool knownOnly);
    void failed(bool internetConnectionLost, bool driveWriteLocked, bool authenticationFailure,
                QString errorText);

private:
    void onFolders(QDomElement root, SnapshotEntry* tag, QString folderId);
    void onItems(QDomElement element, SnapshotEntry* tag, int totalResult, int startIndex,
                 int itemsPerPage, QString folderId);
    void onShareItems(QDomElement element, int totalResult, int startIndex, int itemsPerPage);
    // A folder of the level's listing: known by id, or the check ends.
    bool takeFolder(const QString& id, const QString& name);
    // The level listed again from its first page: what its pages gave goes.
    void forgetLevelPages();
    void nextLevel();
    void sendItemsPage(int offset);
    void watch(QuorvelRequest* request);
    void finish(bool knownOnly);
    // A listing that could not be read whole: the check fails, to be
    // tried again, and answers nothing.
    void failUnfinished(const QString& why);
    void cancelRequests();

    QPointer<QuorvelUnthreaded> apiClient;
    // Cloud folder id, the snapshot entry it was synchronised as, and (in
    // a share) its path there.
    struct Level
    {
        QString id;
        SnapshotEntry* entry;
        QString sharePath;
    };
    QList<Level> pending;
    QString levelId;
    QString levelPath;
    QString favoriteId;
    SnapshotEntry* levelEntry = nullptr;
    std::unique_ptr<SnapshotEntry> tag;
    QPointer<QuorvelRequest> foldersRequest;
    QPointer<QuorvelRequest> itemsRequest;
    bool foldersDone = false;
    bool itemsDone = false;
    ListingPages pages;
    // Where the current level's documents, folders and levels to come
    // begin in documentsSeen, foldersSeen and pending.
    int levelSeenFrom = 0;
    int levelFoldersFrom = 0;
    int levelPendingFrom = 0;
    bool ended = false;
    // Set for the check of one document: subfolders and other documents
    // do not count.
    bool documentMode = false;
    QString onlyDocument;
    QString onlyName;
    QString unseenMd5;
    QString unseenId;
    QString unseenDocumentName;
    bool unseenIsEncrypted = false;
    QList<Seen> documentsSeen;
    QList<Seen> foldersSeen;
};

#endif // CLOUDSUBTREECHECK_H
