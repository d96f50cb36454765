/*
 * Fills the store of followed shares from two kinds of service answers. A favourites listing goes
 * to the shared store, which extends the root already filed under the listing's key or has a new
 * one built, then walks the nested favorite elements. An Atom listing instead adds subfolders and
 * documents to one folder, which must be filed before the call. The folders returned stay owned by
 * the cache.
 */
#include "cloud/cloudfolderfavcache.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QMutexLocker>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"

namespace {
const FolderCacheStore::MergeRules kFavoriteRules { true, false, false };
}

void CloudFolderFavCache::addFavoriteChildren(CloudFolder* parent, const QDomElement& element,
                                              const QString& parentKey, const QString& sysname)
{
    store().addChildFolders(parent, element, parentKey, sysname, kFavoriteRules);
}

CloudFolder* CloudFolderFavCache::updateFromFavoritesXML(const QString& sysname,
                                                        const QDomElement& node)
{
    const QDomElement top = FolderCacheStore::findTop(node, QStringLiteral("favorites"));
    if (top.isNull())
        return nullptr;
    // This key decides between extending a filed root and building a new one; id is consulted only
    // when folderId is absent or empty.
    QString key = top.attribute(QStringLiteral("folderId"));
    if (key.isEmpty())
        key = top.attribute(QStringLiteral("id"));
    return store().mergeListing(top, key, sysname, sysname,
                                [&] {
                                    CloudFavoriteFolder* root = CloudFavoriteFolder::fromFavoriteXML(top);
                                    root->setName(QStringLiteral("RootFavorite"));
                                    return root;
                                },
                                kFavoriteRules);
}

CloudFolder* CloudFolderFavCache::addEntriesFromAtom(const QDomElement& feed,
                                                    const QString& favoriteId,
                                                    const QString& folderId)
{
    // Held for the whole loop so that the parent cannot be freed by clear() midway. The mutex is
    // recursive, so find() and insert() may lock it again.
    QMutexLocker lock(mutex());
    CloudFolder* parent = find(folderId);
    if (!parent)
        return nullptr;
    CloudFavoriteFolder* favoriteParent = dynamic_cast<CloudFavoriteFolder*>(parent);
    const QDomNodeList entries = feed.elementsByTagName(QStringLiteral("atom:entry"));
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement entry = entries.at(i).toElement();
        // A dc:childFolder at any depth marks the entry as a folder; without one it is read as a
        // document.
        if (!entry.elementsByTagName(QStringLiteral("dc:childFolder")).isEmpty()) {
            CloudFavoriteFolder* folder = CloudFavoriteFolder::fromAtomEntry(entry, favoriteParent);
            folder->setParentFolder(parent);
            // Path key and id are the same text here, so the folder gets a single map entry.
            insert(folder, folder->id());
            folder->setFavoriteId(favoriteId);
            parent->addChildFolder(folder);
        } else {
            CloudFileInfo* info = CloudFileInfo::fromAtomEntry(entry);
            // The document takes the id of the folder asked for, whereas addFileInfosFromAtom()
            // goes by the folder each document names.
            info->setFolderId(folderId);
            parent->addFileInfo(info);
        }
    }
    return parent;
}
