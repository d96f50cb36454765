/*
 * Hands folder XML to the store behind store(), with the same merge rules for both operations.
 */
#include "cloud/cloudfoldercache.h"

#include <QDomElement>

#include "cloud/cloudfolder.h"

namespace {
const FolderCacheStore::MergeRules kListingRules { false, true, false };
}

void CloudFolderCache::addChildFolders(CloudFolder* parent, const QDomElement& element,
                                       const QString& parentKey, const QString& sysname)
{
    store().addChildFolders(parent, element, parentKey, sysname, kListingRules);
}

CloudFolder* CloudFolderCache::updateFromFolderXML(const QString& sysname, const QDomNode& node)
{
    const QDomElement top = FolderCacheStore::findTop(node, QStringLiteral("fs:folder"));
    // Nothing is merged in this case, so callers must be ready for a null result.
    if (top.isNull())
        return nullptr;
    // The lambda refers to local variables, so it must be called before this function returns and
    // not be kept.
    return store().mergeListing(top, top.attribute(QStringLiteral("id")), sysname, sysname,
                                [&] { return CloudFolder::fromFolderXML(sysname, top, nullptr); },
                                kListingRules);
}
