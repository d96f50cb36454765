#ifndef EMULATORMODEL_H
#define EMULATORMODEL_H

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

#include "eventstamp.h"

// The state behind the emulated service: accounts, their drives, folders and
// documents, and the list of changes. Document bytes live in files under the
// data folder named only by the document's numeric id, which the model makes
// itself: no name or id from a request is ever part of a file path.

enum class EmuStatus { Ok, NotFound, Exists, BadName, WriteLocked, QuotaExceeded, TooLarge, Refused, StorageFailed };

struct EmuAccount
{
    QString userId;
    QString userName;   // lower case, as the client signs in
    QByteArray secret;  // HA1 text of user name, realm and password
    QString firstName;
    QString lastName;
    QString email;
};

struct EmuDrive
{
    QString id;
    QString ownerId;
    QString sysname;
    QString system;
    QString name;
    QString rootFolderId;
    qint64 quotaLimit = 0;
    qint64 maxFileSize = 2147483648LL;
    bool readLocked = false;
    bool writeLocked = false;
    QDateTime created;
};

struct EmuFolder
{
    QString id;
    QString driveId;
    QString parentId;   // empty for a drive's root
    QString name;       // empty for a drive's root
    QDateTime created;
    QDateTime modified;
    QString clientId;   // "X-Client-Id" of the last change
    // A link folder: a folder tree that shows it lists none of its
    // contents, which come with the folder's own tree.
    bool link = false;
};

struct EmuDocument
{
    QString id;
    QString driveId;
    QString folderId;
    QString name;
    QString contentType;
    QString md5;
    qint64 size = 0;
    QDateTime created;        // service times, UTC
    QDateTime modified;
    QDateTime clientCreated;  // the client's clock as it sent it; invalid when not sent
    QDateTime clientModified;
    QString clientId;
    // A document written in several streams (appends): the end offset of
    // each stream in the content, in order. Empty: one stream, the whole.
    QList<qint64> streamEnds;
    // The current version's store (renames and moves leave it): when, by
    // which client, and the change that announced it. Not kept across a
    // restart: a version stored before it has no such record.
    EventStamp versionStored;
    QString versionClientId;
    qint64 versionSequence = 0;

    int streamCount() const { return streamEnds.isEmpty() ? 1 : streamEnds.size(); }
    // Offset and length of stream n (1-based) in the content; false when
    // there is no such stream.
    bool streamRange(int n, qint64* offset, qint64* length) const;
};

// A version a change took away, with its store: a test tells by these
// whether the taking client could have known of it.
struct EmuTakenVersion
{
    QString md5;
    QString documentId;
    QString folderId;       // where the document was when taken
    QString name;
    EventStamp stored;      // invalid when stored before the emulator started
    QString storedBy;       // the client that stored it
    qint64 storedSequence = 0;  // the change that announced it
};

// One change, as the change channel will report it.
struct EmuChange
{
    qint64 sequence = 0;
    QDateTime time;
    QString userId;
    QString driveId;
    QString action;     // addFolder, replaceFolder, removeFolder, addEntry, replaceEntry, removeEntry,
                        // or webshareInvite (user: the recipient, item: the share, name: the message)
    QString folderId;   // the containing folder
    QString itemId;     // the folder or document changed
    QString name;
    QString clientId;
    bool moving = false;
    // For document changes: the document as it was right after the change
    // (a removed one as it was before).
    std::shared_ptr<const EmuDocument> document;
    // The MD5s of the versions the change took away: the one a new version
    // of a document replaced, a removed document's, and those of every
    // document below a removed folder. A test tells by them whose change
    // took a version (the service has no conditional upload or removal).
    QStringList takenMd5s;
    QList<EmuTakenVersion> taken;  // the same versions, with their stores
    // When the request that made the change had arrived (its head).
    EventStamp request;
};

// A share of a folder or a document, which other users may follow.
struct EmuWebShare
{
    QString id;
    QString ownerId;
    QString name;
    QString description;
    QString password;
    QString access;      // "read", "create" (uploads allowed) or "update" (collaboration)
    QString visibility;  // "public" or "private"
    QDateTime created;
    QString folderId;    // the shared folder, or the folder of the shared document
    QString documentId;  // empty for a folder share
};

// A share that a user follows.
struct EmuFavorite
{
    QString id;
    QString userId;
    QString webShareId;
    QString password;
    QDateTime created;
};

// An invitation to follow a share, waiting in the recipient's lifestream.
struct EmuInvite
{
    QString userId;      // the recipient
    QString webShareId;  // also the invitation's thread
    QString message;
    QDateTime created;
};

class EmulatorModel
{
public:
    EmulatorModel();
    ~EmulatorModel();

    // Creates the data folder's document store and reads the state saved
    // there, if any. False when the folder cannot be used.
    bool open(const QString& dataFolder);
    QString dataFolder() const { return m_dataFolder; }
    // Writes accounts, drives, folders and documents to "state.json" in the
    // data folder, so that a later open() finds them with their contents.
    bool save() const;

    // A new account with the drives "vmos" (home) and "lib" (library).
    EmuAccount* addAccount(const QString& userName, const QByteArray& secret, const QString& firstName,
                           const QString& lastName, const QString& email, qint64 quotaPerDrive);
    EmuAccount* accountByName(const QString& userName) const;
    EmuAccount* accountById(const QString& userId) const;
    EmuAccount* accountByEmail(const QString& email) const;  // case-insensitive
    QList<EmuAccount*> accounts() const;

    QList<EmuDrive*> drivesOf(const QString& userId) const;
    EmuDrive* drive(const QString& driveId) const;
    EmuDrive* driveBySysname(const QString& userId, const QString& sysname) const;
    EmuDrive* driveByRootFolder(const QString& userId, const QString& rootFolderId) const;
    qint64 usedBytes(const QString& driveId) const;

    // Lookups that also check that the item belongs to the user: someone
    // else's id reads as not found.
    EmuFolder* folderOf(const QString& userId, const QString& folderId) const;
    EmuDocument* documentOf(const QString& userId, const QString& documentId) const;
    EmuFolder* folder(const QString& folderId) const;
    EmuDocument* document(const QString& documentId) const;

    QList<EmuFolder*> childFolders(const QString& folderId) const;   // by name
    QList<EmuDocument*> documentsIn(const QString& folderId) const;  // by name
    EmuFolder* childFolderByName(const QString& parentId, const QString& name) const;
    EmuDocument* documentByName(const QString& folderId, const QString& name) const;
    // "vmos://Documents/Music"; a root gives "vmos://".
    QString folderPath(const QString& folderId) const;
    // The folder at a path below a drive ("Documents/Music", "" for the root).
    EmuFolder* folderAtPath(const QString& driveId, const QStringList& segments) const;

    EmuStatus createFolder(const QString& parentId, const QString& name, const QString& clientId, QString* newId);
    EmuStatus moveFolder(const QString& folderId, const QString& newParentId, const QString& newName,
                         const QString& clientId);
    // The removals take the id by value: a caller's id is often the removed
    // item's own (folder->id), freed by the removal before it is recorded.
    EmuStatus deleteFolder(QString folderId, const QString& clientId);

    // Stores the bytes as a new document, or as the new content of the
    // document of that name when overwrite is set.
    EmuStatus putDocument(const QString& folderId, const QString& name, const QByteArray& content,
                          const QString& contentType, const QDateTime& clientCreated,
                          const QDateTime& clientModified, bool overwrite, const QString& clientId,
                          QString* documentId);
    EmuStatus moveDocument(const QString& documentId, const QString& newFolderId, const QString& newName,
                           const QString& clientId);
    EmuStatus deleteDocument(QString documentId, const QString& clientId);
    QByteArray content(const QString& documentId, bool* ok = nullptr) const;
    // The file that holds a document's bytes (for sending it from disk).
    QString contentPath(const QString& documentId) const;
    // Like putDocument, with the bytes taken from a file, which is moved
    // into the store (or left where it was on failure).
    EmuStatus putDocumentFile(const QString& folderId, const QString& name, const QString& sourcePath,
                              const QString& contentType, const QDateTime& clientCreated,
                              const QDateTime& clientModified, bool overwrite, const QString& clientId,
                              QString* documentId);
    // Cuts a document's content into streams ending at these offsets.
    bool setStreams(const QString& documentId, const QList<qint64>& ends);

    // The most recent changes, oldest first (the oldest are let go after a while).
    const QList<EmuChange>& changes() const { return m_changes; }
    // The first change after this sequence number (changes().cend() when
    // there is none).
    QList<EmuChange>::const_iterator changesAfter(qint64 sequence) const;
    // Past this many changes the older half is dropped (20000 by default).
    void setChangeLimit(int limit) { m_changeLimit = qMax(limit, 2); }
    // Lets every change go; the numbering goes on where it was.
    void forgetChanges() { m_changes = QList<EmuChange>(); }
    qint64 lastSequence() const { return m_nextSequence - 1; }
    // The request being served: the changes it makes carry its arrival.
    void setRequestStarted(const EventStamp& started) { m_requestStarted = started; }

    // Names the service refuses: empty, "." and "..", control characters,
    // and the characters \ / * ? " < > | :
    static bool isAcceptableName(const QString& name);
    // Off: new folders and documents take any name, as items that another
    // client or an older service left behind may have. Seeding only.
    void setNameCheck(bool on) { m_checkNames = on; }

    // Shares, followed shares and invitations.
    EmuWebShare* addWebShare(const EmuWebShare& share);  // gives it an id
    EmuWebShare* webShare(const QString& id) const;
    QList<EmuWebShare*> webSharesOf(const QString& ownerId) const;
    EmuFavorite* addFavorite(const QString& userId, const QString& webShareId, const QString& password);
    EmuFavorite* favoriteOf(const QString& userId, const QString& favoriteId) const;
    QList<EmuFavorite*> favoritesOf(const QString& userId) const;
    void removeFavorite(QString favoriteId);
    void addInvite(const EmuInvite& invite);
    QList<EmuInvite> invitesFor(const QString& userId) const;
    void removeInvites(const QString& userId, const QString& webShareId);
    // True when the folder is the ancestor or the folder itself.
    bool isInside(const QString& folderId, const QString& ancestorId) const;

    // How many stored entries (folders, documents, changes) the lookups
    // above have looked at so far. A lookup by id or name, a drive's use and
    // the changes after a sequence number look at what they find, never at
    // everything stored: a request costs the same with 50 documents or with
    // 50,000, which the tests check by this count.
    qint64 entriesVisited() const { return m_visited; }

private:
    bool load();
    EmuStatus storeDocument(const QString& folderId, const QString& name, qint64 size, const QString& md5,
                            const std::function<bool(const QString&)>& store, const QString& contentType,
                            const QDateTime& clientCreated, const QDateTime& clientModified, bool overwrite,
                            const QString& clientId, QString* documentId);
    QString newId();
    QString blobPath(const QString& documentId) const;
    bool isWritable(const QString& driveId, EmuStatus* status) const;
    void record(const QString& driveId, const QString& action, const QString& folderId, const QString& itemId,
                const QString& name, const QString& clientId, bool moving = false,
                const QList<EmuTakenVersion>& taken = QList<EmuTakenVersion>());
    void removeTree(QString folderId, const QString& clientId, QList<EmuTakenVersion>* taken);
    static EmuTakenVersion takenVersion(const EmuDocument& doc);
    // The indexes below follow every folder and document added, moved or
    // removed: a folder's children by name, and each drive's bytes.
    void indexFolder(EmuFolder* folder);
    void unindexFolder(const EmuFolder* folder);
    void indexDocument(EmuDocument* document);
    void unindexDocument(const EmuDocument* document);
    void rebuildIndexes();

    QString m_dataFolder;
    qint64 m_nextId = 100001;
    qint64 m_nextSequence = 1;
    bool m_checkNames = true;
    QMap<QString, std::shared_ptr<EmuAccount>> m_accounts;   // by user id
    QMap<QString, std::shared_ptr<EmuDrive>> m_drives;
    QMap<QString, std::shared_ptr<EmuFolder>> m_folders;
    QMap<QString, std::shared_ptr<EmuDocument>> m_documents;
    QList<EmuChange> m_changes;
    int m_changeLimit = 20000;
    EventStamp m_requestStarted;
    QMap<QString, std::shared_ptr<EmuWebShare>> m_webShares;
    QMap<QString, std::shared_ptr<EmuFavorite>> m_favorites;
    QList<EmuInvite> m_invites;
    // A folder's child folders and documents, each by name (as listings
    // give them): lookups by name and listings cost what they find, not the
    // number of items stored.
    struct Children
    {
        QMap<QString, EmuFolder*> folders;
        QMap<QString, EmuDocument*> documents;
    };
    QHash<QString, Children> m_children;  // by folder id
    QHash<QString, qint64> m_usedBytes;   // by drive id
    mutable qint64 m_visited = 0;
};

#endif // EMULATORMODEL_H
