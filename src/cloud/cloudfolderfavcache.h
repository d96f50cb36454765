#ifndef CLOUDFOLDERFAVCACHE_H
#define CLOUDFOLDERFAVCACHE_H

#include "cloud/foldercachebase.h"

// The folder cache of followed shares. Same keys, ownership and locking as
// CloudFolderCache; filled from the favourites list and a share's Atom listing.
class CloudFolderFavCache : public FolderCacheBase<CloudFolderFavCache>
{
public:
    static CloudFolder* updateFromFavoritesXML(const QString& sysname, const QDomElement& node);
    static CloudFolder* addEntriesFromAtom(const QDomElement& feed, const QString& favoriteId,
                                           const QString& folderId);
    static void addFavoriteChildren(CloudFolder* parent, const QDomElement& element,
                                    const QString& parentKey, const QString& sysname);
};

#endif // CLOUDFOLDERFAVCACHE_H
