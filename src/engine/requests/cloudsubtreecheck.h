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
// share: the same rule for the owner's work as for another device's. A
// path may lead to another folder than the one checked (the owner renamed
// it and made a new one of its name), and what is removed goes by id: a
// level listed by a path must show that it is the folder checked. Its
// entries name the folder that holds them; when none does (an empty
// folder), the level's place is read from its parent's listing. A level
// that is another folder, or whose place cannot be shown, fails the check.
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

    // In a share listed by path: whether an entry of a level's listing (a
    // child folder or a document) names another holder in "dc:folder" than
    // the folder asked for, folderId. A path the owner gave to another
    // folder between two listings then shows itself; its listing is no
    // answer for the folder asked for.
    static bool namesOtherHolder(const QDomElement& entry, const QString& folderId);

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
    // In a share: whether an entry of the level's listing fits the folder
    // listed (false ends the check), and, for a level that only confirms
    // the place of its child, whether it is that child.
    bool takeSharePlace(const QDomElement& entry);
    // In a share, once the level is listed whole: false when the check
    // ended because the level's place was not shown; a level whose place
    // is still unknown has its parent listed first.
    bool levelPlaceShown();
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
        Level(const QString& id, SnapshotEntry* entry, const QString& sharePath)
            : id(id), entry(entry), sharePath(sharePath)
        {
        }
        QString id;
        SnapshotEntry* entry;
        QString sharePath;
        // In a share: the path was read from the parent's listing in this
        // check (or is the share's top), so it leads to this folder.
        bool placeKnown = true;
        // A level listed only to show that the folder confirms (its child)
        // is at sharePath + "/" + confirmsName.
        QString confirms;
        QString confirmsName;
    };
    QList<Level> pending;
    QString levelId;
    QString levelPath;
    bool levelPlaceKnown = true;
    QString levelConfirms;
    QString levelConfirmsName;
    // An entry of the level's listing showed the level to be the folder
    // listed (its parent, or for a confirming level its child, by id).
    bool levelPlaceProven = false;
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
