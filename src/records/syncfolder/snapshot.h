#ifndef SNAPSHOT_H
#define SNAPSHOT_H

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>

#include "foundation/utils/utility.h"

class QDomElement;
class QXmlStreamWriter;

// A checksum as it is stored in an entry: an MD5 hex digest (what nearly
// every file has) as its 16 bytes, anything else (a folder's date text,
// "unavailable") as text. Reads give back exactly the text that was set.
class CompactDigest
{
public:
    CompactDigest& operator=(const QString& text);
    QString text() const;
    operator QString() const { return text(); }
    bool isEmpty() const { return m_text.isNull() && !isPacked(); }
    bool operator==(const QString& text) const;

private:
    bool isPacked() const;

    quint8 m_bytes[16] = {};
    // Null while the digest is packed or empty.
    QString m_text;
};

// A cloud id as it is stored in an entry: a plain decimal number (what the
// service hands out) as a number, anything else as text.
class CompactId
{
public:
    CompactId& operator=(const QString& text);
    QString text() const { return m_number >= 0 ? QString::number(m_number) : m_text; }
    operator QString() const { return text(); }
    bool isEmpty() const { return m_number < 0 && m_text.isEmpty(); }
    bool operator==(const QString& text) const;

private:
    qint64 m_number = -1;
    QString m_text;
};

// One file or folder of a sync folder's last synchronised state. Entries form
// a tree that mirrors the folder hierarchy; each entry owns its children.
//
// Names are data. A name that came from the cloud may be "..", hold "/" or
// NUL; relativePath() joins names without checking them, so whoever turns a
// relative path into a local path to write to must check every segment with
// Utility::isSafePathComponent first (calculateNewChecksum does so for reads).
class SnapshotEntry
{
public:
    // A file entry.
    SnapshotEntry(SnapshotEntry* parent, const QString& name, qint64 size,
                  const QDateTime& modified);
    // A folder entry.
    SnapshotEntry(SnapshotEntry* parent, const QString& path, const QString& name);
    ~SnapshotEntry();

    SnapshotEntry(const SnapshotEntry&) = delete;
    SnapshotEntry& operator=(const SnapshotEntry&) = delete;

    // ---- Fields ----
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& iname() const { return m_iname; }
    void setIname(const QString& iname) { m_iname = iname; }
    const QString& newName() const { return m_newName; }
    void setNewName(const QString& newName) { m_newName = newName; }
    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    qint64 isize() const { return m_isize; }
    void setIsize(qint64 isize) { m_isize = isize; }
    const QDateTime& modified() const { return m_modified; }
    void setModified(const QDateTime& modified) { m_modified = modified; }
    const QDateTime& created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }
    const QDateTime& imodified() const { return m_imodified; }
    void setImodified(const QDateTime& imodified) { m_imodified = imodified; }
    QString checksum() const { return m_checksum.text(); }
    void setChecksum(const QString& checksum);
    // Falls back to the checksum while no main checksum is known.
    QString mainChecksum() const;
    void setMainChecksum(const QString& mainChecksum);
    QString documentId() const { return m_documentId.text(); }
    void setDocumentId(const QString& documentId);
    const QString& folderId() const { return m_folderId; }
    // A file's folder id is its folder's: the text is shared with it.
    void setFolderId(const QString& folderId);
    bool skip() const { return m_skip; }
    void setSkip(bool skip) { m_skip = skip; }
    bool tooLarge() const { return m_tooLarge; }
    void setTooLarge(bool tooLarge) { m_tooLarge = tooLarge; }
    bool isFound() const { return m_found; }
    void setFound(bool found) { m_found = found; }
    bool isLoaded() const { return m_loaded; }
    // Only the loaders that read a level (database, XML) set this.
    void setLoaded(bool loaded) { m_loaded = loaded; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }
    bool isRetried() const { return m_retried; }
    void setRetried(bool retried) { m_retried = retried; }
    bool isHotsyncPending() const { return m_hotsyncPending; }
    void setHotsyncPending(bool pending) { m_hotsyncPending = pending; }
    int state() const { return m_state; }
    void setState(int state) { m_state = qint8(state); }
    void setTag(const QString& tag) { m_tag = tag; }
    SnapshotEntry* parent() const { return m_parent; }
    bool isFile() const { return m_type == 0; }
    Utility::FileCategory category() const { return Utility::FileCategory(m_category); }
    int pendingEvents() const { return m_pendingEvents; }

    // ---- Children ----
    int childCount() const { return m_children.size(); }
    SnapshotEntry* child(int index) const { return m_children.at(index); }
    void appendChild(SnapshotEntry* entry);
    SnapshotEntry* takeFirstChild();
    // Deletes child with its subtree when it is one of this entry's children.
    void deleteChild(SnapshotEntry* child);
    // Deletes every child of entry; entry itself stays.
    static void deleteDescendants(SnapshotEntry* entry);

    // ---- Pending sync events ----
    void addPendingEvent() { ++m_pendingEvents; }
    void removePendingEvent();
    bool hasNoPendingEvents() const { return m_pendingEvents <= 0; }
    // Sets the count of this entry and of its whole subtree to none: for a
    // run's start, when the folder's event lists were emptied and no event
    // is left to hold an entry.
    void forgetPendingEvents();

    // ---- Totals over the subtree; skipped and too-large entries count nothing ----
    int fileCount(bool syncedOnly) const;
    qint64 totalSize(bool syncedOnly) const;
    void categoryTotals(qint64& files, qint64& documents, qint64& pictures, qint64& music,
                        qint64& video, qint64& other) const;
    // Takes never-synchronised files out of the subtree and hands them to the
    // caller, who frees them once nothing refers to them any more.
    QList<SnapshotEntry*> removeNeverSynced();

    // ---- Paths and lookups ----
    QString relativePath(bool useName) const;
    QString rootFolderId() const;
    QString calculateNewChecksum(const QString& rootPath);
    SnapshotEntry* findEntry(const QString& path);
    SnapshotEntry* takeByPath(const QString& path);
    SnapshotEntry* findChildByName(const QString& name, bool byIname) const;
    SnapshotEntry* findByCloudId(const QString& documentId, const QString& folderId,
                                 bool recursive) const;
    SnapshotEntry* findMatchingChild(const SnapshotEntry* entry, bool useNewName,
                                     bool recursive, bool useIname) const;
    SnapshotEntry* findChildByChecksum(const QString& checksum, const QString& rootPath);
    // Children looked at by the path lookups of every snapshot so far.
    static quint64 childrenVisited();
    // Name indexes held now, by the folders of every snapshot.
    static int nameIndexesHeld();
    // Children compared by findByCloudId, in every snapshot so far.
    static quint64 cloudIdsCompared();

    // ---- Storage in the local database (snapshotstorage.cpp) ----
    static void loadChildrenFromDatabase(SnapshotEntry* entry);
    static void addChild(SnapshotEntry* parent, SnapshotEntry* child);
    static void storeCloudId(SnapshotEntry* entry, const QString& newId);
    // The cloud document a file's entry named has left its name (it steps
    // aside there under another): the entry stays for the disk's file and
    // names no document, and the document's row goes. Its next upload is a
    // new document's.
    static void forgetDocument(SnapshotEntry* entry);
    static void changeRootFolderId(SnapshotEntry* root, const QString& newId);
    static void removeChild(SnapshotEntry* parent, SnapshotEntry* child);

    // ---- XML forms of the legacy user file (snapshot_xml.cpp) ----
    // Adds the entry of one "folder" or "file" element (with its subtree) to
    // parent and stores its row; other elements are ignored.
    static void fromXml(SnapshotEntry* parent, const QDomElement& element);
    // Whether the writers put the entry into a file at all.
    bool isWrittenToXml() const;
    // The long form (spelled-out attribute names) of the entry's subtree.
    QString toXml() const;
    // The short form through a stream writer.
    void writeXml(QXmlStreamWriter* writer);

private:
    friend class Snapshot;
    void collectNeverSynced(QList<SnapshotEntry*>& taken);
    // The first child named name, through the folder's name index while
    // the folder is large.
    SnapshotEntry* childNamed(const QString& name);
    // Takes child out of m_children (by identity); false when it is not there.
    bool takeChild(SnapshotEntry* child);
    // Keeps the name index right before child leaves m_children.
    void childLeaving(const SnapshotEntry* child);
    void dropNameIndex();
    // Drops the children read from the database after the first `made`
    // that stand for one of those (same kind, and same name or cloud id).
    void dropRowsReadTwice(int made);
    // One document, one row: its id is the table's key. A row about to be
    // written for entry (to stand in parent) under documentId that another
    // place holds -- another device moved the document into a folder whose
    // level was reached first -- would replace that place's row, and every
    // later write of that place's entry by the id would land on this row
    // (a download there took it over, and the moved file lost its row).
    // The other row goes and its entry lets go of the id: it stays where it
    // is, a file the cloud no longer holds there, for its own level to
    // settle (a new document of its name, or its removal).
    static void takeDocumentRow(SnapshotEntry* entry, const SnapshotEntry* parent, const QString& documentId);

    // Laid out to keep an entry small: a snapshot holds one per file.
    SnapshotEntry* m_parent;
    QList<SnapshotEntry*> m_children;
    QString m_path;
    QString m_name;
    QString m_iname;
    QString m_newName;
    QString m_tag;
    qint64 m_size = 0;
    qint64 m_isize = -1;
    QDateTime m_modified;
    QDateTime m_created;
    QDateTime m_imodified;
    CompactDigest m_checksum;
    // Empty while it follows the checksum.
    QString m_mainChecksum;
    CompactId m_documentId;
    QString m_folderId;
    int m_pendingEvents = 0;
    qint8 m_type;
    qint8 m_state = 0;
    qint8 m_category;
    bool m_skip = false;
    bool m_found = false;
    bool m_loaded = false;
    bool m_encrypted = false;
    bool m_retried = false;
    bool m_hotsyncPending = false;
    bool m_tooLarge = false;
    // The main checksum was set to what the checksum was then.
    bool m_mainIsChecksum = false;
    // The children have a name index (kept beside the tree, not in it).
    bool m_nameIndexed = false;
};

// The snapshot of one sync folder: the root entry with its tree, the local
// path, the root's cloud folder id, file and byte totals and the abort flag
// of the folder's sync.
class Snapshot
{
public:
    Snapshot(const QString& path, const QString& rootPath, const QString& rootName);
    ~Snapshot();

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const QDateTime& created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }
    const QDateTime& lastSync() const { return m_lastSync; }
    void setLastSync(const QDateTime& time);
    bool hasSynchronized() const { return m_hasSynchronized; }
    void setHasSynchronized(bool flag) { m_hasSynchronized = flag; }

    qint64 files() const { return m_files; }
    qint64 bytes() const { return m_bytes; }
    void addFiles(int n) { m_files += n; }
    void removeFiles(int n) { m_files -= n; }
    void addBytes(qint64 n) { m_bytes += n; }
    void removeBytes(qint64 n) { m_bytes -= n; }
    qint64 bytesByCategory(int category) const;
    void setBytesByCategory(int category, qint64 n);

    const QString& folderId() const { return m_folderId; }
    void setFolderId(const QString& id);
    const QString& path() const { return m_path; }
    SnapshotEntry* rootEntry() const { return m_root; }

    // Written from the GUI thread, read by the loops of the sync thread.
    void abort() { m_aborted.store(true); }
    void setAborted(bool flag) { m_aborted.store(flag); }
    bool isAborted() const { return m_aborted.load(); }

    void setChanged() { m_changed = true; }
    bool isChanged() const { return m_changed; }

    void updateTotals();
    void clearEntries();
    // Frees the name indexes that lookups built for the large folders of
    // this snapshot: they serve a sync run and are made again by the next.
    void dropLookupIndexes();

    // ---- Path operations ----
    SnapshotEntry* findEntry(const QString& path) const;
    SnapshotEntry* addFolderPath(const QString& path);
    SnapshotEntry* addFilePath(const QString& path, qint64 size, const QDateTime& modified);
    bool removeByPath(const QString& path);

    // ---- Storage in the local database (snapshotstorage.cpp) ----
    void removeEntry(SnapshotEntry* entry);

    // ---- XML forms of the legacy user file (snapshot_xml.cpp) ----
    // A new snapshot from a "snapshot" element, its root row stored; the
    // totals and entries are read only withEntries. The caller owns it.
    static Snapshot* fromXml(const QDomElement& element, bool withEntries);
    // The long form as text.
    QString toXml() const;
    // The short form through a stream writer.
    void writeXml(QXmlStreamWriter* writer) const;

private:
    SnapshotEntry* ensureFolderPath(const QString& parentPath);
    // The folder that a new entry at path goes into, made when missing.
    SnapshotEntry* parentForPath(const QString& path, QString& parentPath, QString& name);
    void discardTakenEntry(SnapshotEntry* entry);

    QDateTime m_created;
    QDateTime m_lastSync;
    qint64 m_files = 0;
    qint64 m_bytes = 0;
    qint64 m_bytesDocuments = 0;
    qint64 m_bytesPictures = 0;
    qint64 m_bytesMusic = 0;
    qint64 m_bytesVideo = 0;
    qint64 m_bytesOther = 0;
    QString m_folderId;
    QString m_path;
    SnapshotEntry* m_root;
    std::atomic<bool> m_aborted{false};
    bool m_hasSynchronized = false;
    bool m_changed = false;
    // Never-synchronised entries taken out by updateTotals; requests of the
    // folder may still point at them, so they live as long as the snapshot.
    QList<SnapshotEntry*> m_detached;
};

// Removes a sync folder's snapshot rows from the local database.
class SnapshotEntryManager
{
public:
    static void removeRootEntry(SnapshotEntry* root);
};

#endif // SNAPSHOT_H
