#ifndef CLOUDFOLDERCACHE_H
#define CLOUDFOLDERCACHE_H

#include "cloud/foldercachebase.h"

class QDomNode;

// Process-wide cache of the folders of the user's drives, filed under their
// cloud path key ("vmos://Documents/Music") and under their id. The cache
// owns the folders and their documents; clear() frees them.
//
// Each operation locks the cache. A folder obtained from it is valid until
// the next clear(); a thread that keeps using one holds mutex() meanwhile.
// Cached folders are freed only by clear(): nobody else deletes them or calls
// deleteChildren() on them.
class CloudFolderCache : public FolderCacheBase<CloudFolderCache>
{
public:
    static CloudFolder* updateFromFolderXML(const QString& sysname, const QDomNode& node);
    static void addChildFolders(CloudFolder* parent, const QDomElement& element,
                                const QString& parentKey, const QString& sysname);
};

#endif // CLOUDFOLDERCACHE_H
