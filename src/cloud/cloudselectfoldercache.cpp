/*
 * Merges folder listings into the chooser's own store, with the sysname deciding how a listing is
 * read. "Favorites" expects a favorites element and a favourite root; any other sysname expects
 * fs:folder and a drive root. Both end in the store's mergeListing().
 */
#include "cloud/cloudselectfoldercache.h"

#include <QDomElement>

#include "cloud/cloudfolder.h"

namespace {

const QString kFavorites = QStringLiteral("Favorites");

// Followed shares first, then folders; a folder with an empty name is kept.
FolderCacheStore::MergeRules rulesFor(const QString& sysname)
{
    // "Favorites" merges favorite and fs:folder children; a drive such as "vmos" skips the
    // favorite ones.
    return { sysname == kFavorites, true, true };
}

} // namespace

void CloudSelectFolderCache::addChildFolders(CloudFolder* parent, const QDomElement& element,
                                             const QString& parentKey, const QString& sysname)
{
    store().addChildFolders(parent, element, parentKey, sysname, rulesFor(sysname));
}

CloudFolder* CloudSelectFolderCache::updateFromFolderXML(const QString& sysname,
                                                         const QDomElement& node)
{
    if (sysname == kFavorites) {
        const QDomElement top = FolderCacheStore::findTop(node, QStringLiteral("favorites"));
        if (top.isNull())
            return nullptr;
        return store().mergeListing(top, top.attribute(QStringLiteral("id")), kFavorites, sysname,
                                    [&] { return CloudFavoriteFolder::fromFavoriteXML(top); },
                                    rulesFor(sysname));
    }
    const QDomElement top = FolderCacheStore::findTop(node, QStringLiteral("fs:folder"));
    if (top.isNull())
        return nullptr;
    // The lambda runs only when no folder is filed under the listing's id; a known folder just
    // gains new children.
    return store().mergeListing(top, top.attribute(QStringLiteral("id")), sysname, sysname,
                                [&] { return CloudFolder::fromFolderXML(sysname, top, nullptr); },
                                rulesFor(sysname));
}
