#ifndef CLOUDFOLDER_H
#define CLOUDFOLDER_H

#include <QList>
#include <QString>

#include "cloud/cloudobject.h"

class CloudFileInfo;
class QDomElement;

// A folder of the service's file system, linked into a tree. Parent links and
// children lists are set independently; whoever builds a tree sets both.
// The destructor frees neither children nor documents: the owner of a tree
// calls deleteChildren() on its root and then deletes the root.
class CloudFolder : public CloudFileObject
{
public:
    CloudFolder(const QString& sysname, const QString& name, const QString& id, bool favorite);
    CloudFolder(const QString& sysname, const QString& name, bool favorite);
    ~CloudFolder() override = default;

    CloudFolder(const CloudFolder&) = delete;
    CloudFolder& operator=(const CloudFolder&) = delete;

    bool isLink() const { return m_link; }
    void setLink(bool link) { m_link = link; }
    const QString& folderId() const { return m_folderId; }
    void setFolderId(const QString& folderId) { m_folderId = folderId; }
    const QString& checksum() const { return m_checksum; }
    void setChecksum(const QString& checksum) { m_checksum = checksum; }
    CloudFolder* parentFolder() const { return m_parent; }
    void setParentFolder(CloudFolder* parent) { m_parent = parent; }
    const QString& type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    const QString& system() const { return m_system; }
    void setSystem(const QString& system) { m_system = system; }
    const QString& content() const { return m_content; }
    void setContent(const QString& content) { m_content = content; }
    const QString& custom() const { return m_custom; }
    void setCustom(const QString& custom) { m_custom = custom; }
    const QString& listview() const { return m_listview; }
    void setListview(const QString& listview) { m_listview = listview; }
    const QString& sysname() const { return m_sysname; }
    const QString& action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    const QString& client() const { return m_client; }
    void setClient(const QString& client) { m_client = client; }
    bool isFavorite() const { return m_favorite; }
    bool isRemoved() const { return m_removed; }
    void setRemoved(bool removed) { m_removed = removed; }
    bool isMoving() const { return m_moving; }
    void setMoving(bool moving) { m_moving = moving; }
    // Set when the listing of the folder's documents could not be made
    // whole (the folder changed under it every time): what it holds
    // stands, but an item it lacks may still be there.
    bool isListingIncomplete() const { return m_listingIncomplete; }
    void setListingIncomplete(bool incomplete) { m_listingIncomplete = incomplete; }

    // ---- Tree ----
    CloudFolder* rootFolder();
    void addChildFolder(CloudFolder* child);
    void removeChildFolder(CloudFolder* child);
    int childFolderCount() const { return m_children.size(); }
    CloudFolder* childFolderAt(int index) const { return m_children.at(index); }
    CloudFolder* childFolderByName(const QString& name) const;
    CloudFolder* childFolderById(const QString& id) const;
    CloudFolder* takeFirstChildFolder();

    // ---- Documents; the folder owns them ----
    int fileInfoCount() const { return m_documents.size(); }
    CloudFileInfo* fileInfoAt(int index) const { return m_documents.at(index); }
    CloudFileInfo* fileInfoByName(const QString& name) const;
    CloudFileInfo* fileInfoById(const QString& id) const;
    // Items compared by the lookups above by name or id, in every folder so far.
    static quint64 itemsCompared();
    // Merges into a document of the same name, or appends. Takes ownership.
    void addFileInfo(CloudFileInfo* entry);
    // The same for a page of a listing, in its order: the names are looked
    // up once per page, not once per document, so a listing of many
    // thousand documents is not read in time that grows with its square.
    void addFileInfos(const QList<CloudFileInfo*>& entries);
    bool removeFileInfoByName(const QString& name);
    bool removeFileInfoById(const QString& id);
    CloudFileInfo* takeFirstFileInfo();

    // Deletes every descendant folder and every document; the folder stays.
    bool deleteChildren();

    // Cloud path ("vmos://Documents/Music"; a followed share's "Holiday/2013").
    // Built from untrusted names: a key, never a local path.
    QString path() const;
    QString relativePath() const;

    // ---- Parsers; each returns a new folder that the caller owns ----
    static CloudFolder* fromFolderXML(const QString& sysname, const QDomElement& element,
                                      CloudFolder* parent);
    static CloudFolder* fromPortsXML(const QString& sysname, const QDomElement& element);

private:
    // Merges entry into existing (same name) and deletes entry, unless both are one.
    void mergeFileInfo(CloudFileInfo* existing, CloudFileInfo* entry);
    bool m_link = false;
    QString m_folderId;
    QString m_checksum;
    CloudFolder* m_parent = nullptr;
    QList<CloudFolder*> m_children;
    QList<CloudFileInfo*> m_documents;
    QString m_type;
    QString m_system;
    QString m_content;
    QString m_custom;
    QString m_listview;
    QString m_sysname;
    QString m_action;
    QString m_client = QStringLiteral("");
    bool m_favorite;
    bool m_removed = false;
    bool m_moving = false;
    bool m_listingIncomplete = false;
};

// A folder inside a followed share (a favourite).
class CloudFavoriteFolder : public CloudFolder
{
public:
    CloudFavoriteFolder(int access, const QString& name, const QString& favoriteId,
                        const QString& id);
    CloudFavoriteFolder(int access, const QString& name, const QString& favoriteId);

    const QString& favoriteId() const { return m_favoriteId; }
    void setFavoriteId(const QString& favoriteId) { m_favoriteId = favoriteId; }
    // 0 read, 1 create, 2 update.
    int access() const { return m_access; }
    void setAccess(int access) { m_access = access; }
    const QString& href() const { return m_href; }
    void setHref(const QString& href) { m_href = href; }
    const QString& sharingUserName() const { return m_sharingUserName; }
    void setSharingUserName(const QString& name) { m_sharingUserName = name; }
    const QString& webShareName() const { return m_webShareName; }
    void setWebShareName(const QString& name) { m_webShareName = name; }
    const QString& webShareId() const { return m_webShareId; }
    void setWebShareId(const QString& id) { m_webShareId = id; }

    static CloudFavoriteFolder* fromPortsXML(const QDomElement& element);
    static CloudFavoriteFolder* fromFavoriteXML(const QDomElement& element);
    static CloudFavoriteFolder* fromAtomEntry(const QDomElement& entry, CloudFavoriteFolder* parent);

private:
    QString m_favoriteId;
    int m_access;
    QString m_href = QStringLiteral("");
    QString m_sharingUserName = QStringLiteral("");
    QString m_webShareName = QStringLiteral("");
    QString m_webShareId = QStringLiteral("");
};

#endif // CLOUDFOLDER_H
