#ifndef CLOUDSELECTFOLDERCACHE_H
#define CLOUDSELECTFOLDERCACHE_H

#include "cloud/foldercachebase.h"

// The scratch folder cache of the folder chooser and the follow-share dialog:
// drive folders and, under "Favorites://", the followed shares. Same keys,
// ownership and locking as CloudFolderCache, on a store of its own.
class CloudSelectFolderCache : public FolderCacheBase<CloudSelectFolderCache>
{
public:
    static CloudFolder* updateFromFolderXML(const QString& sysname, const QDomElement& node);
    static void addChildFolders(CloudFolder* parent, const QDomElement& element,
                                const QString& parentKey, const QString& sysname);
};

#endif // CLOUDSELECTFOLDERCACHE_H
