#ifndef FILEFOLDERTREEITEM_H
#define FILEFOLDERTREEITEM_H

#include <QString>
#include <QTreeWidgetItem>

// One folder of the cloud tree of the folder chooser: its cloud path and
// service id, whether its level below has been loaded, and for a followed
// share the share's data.
class FileFolderTreeItem : public QTreeWidgetItem
{
public:
    FileFolderTreeItem(const QString& text, const QString& path, const QString& folderId);
    ~FileFolderTreeItem() override;

    const QString& path() const { return m_path; }
    bool isLoaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }
    const QString& folderId() const { return m_folderId; }
    const QString& favoriteId() const { return m_favoriteId; }
    void setFavoriteId(const QString& id) { m_favoriteId = id; }
    const QString& webShareId() const { return m_webShareId; }
    void setWebShareId(const QString& id) { m_webShareId = id; }
    const QString& sharingUsername() const { return m_sharingUsername; }
    void setSharingUsername(const QString& name) { m_sharingUsername = name; }
    int favoriteType() const { return m_favoriteType; }
    void setFavoriteType(int type) { m_favoriteType = type; }

    // The last part of the path split at "/" (empty for a path ending in "/").
    QString folderName() const;
    // The first child whose folderName() is name (case-sensitive), or null.
    FileFolderTreeItem* childByName(const QString& name) const;
    // Replaces the path's last part by name.
    void setFolderName(const QString& name);

    // The path of a child named name: this path, "/" unless it ends in one,
    // then the name.
    static QString childPath(const QString& parentPath, const QString& name);

private:
    QString m_path;
    bool m_loaded = false;
    QString m_folderId;
    QString m_favoriteId;
    QString m_webShareId;
    QString m_sharingUsername;
    int m_favoriteType = -1;
};

#endif // FILEFOLDERTREEITEM_H
