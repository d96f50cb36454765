#ifndef FOLDERCACHESTORE_H
#define FOLDERCACHESTORE_H

#include <QMap>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include <functional>

class CloudFolder;
class QDomElement;
class QDomNode;

// The one implementation behind the three folder caches: a map from path key
// and from id to folder, each folder filed under both, and the set of folders
// the cache owns.
//
// Every operation takes the store's recursive mutex. Folders handed out stay
// valid until clear(); a thread that keeps using one holds the mutex
// meanwhile (the cache classes offer it as mutex()).
class FolderCacheStore
{
public:
    // Which children of a listing element are folders to merge.
    struct MergeRules
    {
        bool favoriteChildren;  // "favorite" elements
        bool folderChildren;    // "fs:folder" elements
        bool keepEmptyFolderNames;
    };

    QMap<QString, CloudFolder*> map;
    QRecursiveMutex mutex;

    CloudFolder* find(const QString& key);
    CloudFolder* findByPath(const QString& path);
    void insert(CloudFolder* folder, const QString& pathKey);
    bool remove(CloudFolder* folder);
    void renameFolder(const QString& key, const QString& newName);
    CloudFolder* addFileInfosFromAtom(const QDomElement& feed);
    void clear();
    void dump();

    // Follows first children from node to the first node whose name contains
    // part; null when the chain ends first.
    static QDomElement findTop(const QDomNode& node, const QString& part);

    // Merges a listing whose top element is element. A folder already filed
    // under lookupKey takes the children; otherwise makeRoot() builds the root,
    // which is filed under scheme + "://".
    CloudFolder* mergeListing(const QDomElement& element, const QString& lookupKey,
                              const QString& scheme, const QString& sysname,
                              const std::function<CloudFolder*()>& makeRoot,
                              const MergeRules& rules);
    void addChildFolders(CloudFolder* parent, const QDomElement& element,
                         const QString& parentKey, const QString& sysname,
                         const MergeRules& rules);

private:
    void mergeChild(CloudFolder* parent, CloudFolder* folder, const QDomElement& child,
                    const QString& parentKey, const QString& sysname, const MergeRules& rules,
                    bool dropEmptyName);

    QSet<CloudFolder*> m_owned;
};

#endif // FOLDERCACHESTORE_H
