#include "cloud/foldercachestore.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>
#include <QMutexLocker>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"

namespace {

void collectSubtree(CloudFolder* folder, QSet<CloudFolder*>& into)
{
    for (int i = 0; i < folder->childFolderCount(); ++i) {
        CloudFolder* child = folder->childFolderAt(i);
        if (!into.contains(child)) {
            into.insert(child);
            collectSubtree(child, into);
        }
    }
}

} // namespace

CloudFolder* FolderCacheStore::find(const QString& key)
{
    QMutexLocker lock(&mutex);
    return map.value(key, nullptr);
}

CloudFolder* FolderCacheStore::findByPath(const QString& path)
{
    QString key = path;
    if ((key.endsWith(QLatin1Char('/')) && !key.endsWith(QLatin1String("//")))
        || key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return find(key);
}

void FolderCacheStore::insert(CloudFolder* folder, const QString& pathKey)
{
    if (!folder)
        return;
    QMutexLocker lock(&mutex);
    // A folder replaced under both its keys stays owned and is freed by clear().
    map.insert(pathKey, folder);
    map.insert(folder->id(), folder);
    m_owned.insert(folder);
}

bool FolderCacheStore::remove(CloudFolder* folder)
{
    if (!folder)
        return false;
    QMutexLocker lock(&mutex);
    // Every entry of the folder goes, not only its path() key: below a named
    // drive root the walk filed it under another key, and a removed folder
    // must not stay reachable. Another folder filed under the same text stays.
    const bool removed = map.value(folder->id(), nullptr) == folder;
    for (auto it = map.begin(); it != map.end();) {
        if (it.value() == folder)
            it = map.erase(it);
        else
            ++it;
    }
    // Filed nowhere any more: the folder is the caller's again.
    m_owned.remove(folder);
    return removed;
}

void FolderCacheStore::renameFolder(const QString& key, const QString& newName)
{
    QMutexLocker lock(&mutex);
    CloudFolder* folder = find(key);
    if (!folder)
        return;

    // The path key the folder is filed under: normally its path(); a folder
    // below a named drive root is filed under the key the listing walk gave it.
    QString oldKey = folder->path();
    if (map.value(oldKey, nullptr) != folder) {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value() == folder && it.key() != folder->id()) {
                oldKey = it.key();
                break;
            }
        }
    }
    if (map.value(oldKey, nullptr) == folder)
        map.remove(oldKey);
    folder->setName(newName);
    const int slash = oldKey.lastIndexOf(QLatin1Char('/'));
    const QString newKey = slash < 0 ? oldKey : oldKey.left(slash) + QLatin1Char('/') + newName;
    map.insert(newKey, folder);

    // Descendants are filed under the old key as prefix: move them along so
    // that lookups by path keep finding them.
    QSet<CloudFolder*> descendants;
    collectSubtree(folder, descendants);
    const QString oldPrefix = oldKey + QLatin1Char('/');
    QList<QPair<QString, CloudFolder*>> moved;
    for (auto it = map.lowerBound(oldPrefix); it != map.end() && it.key().startsWith(oldPrefix);) {
        if (descendants.contains(it.value())) {
            moved.append({ newKey + it.key().mid(oldKey.size()), it.value() });
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& entry : qAsConst(moved))
        map.insert(entry.first, entry.second);
}

CloudFolder* FolderCacheStore::addFileInfosFromAtom(const QDomElement& feed)
{
    QMutexLocker lock(&mutex);
    CloudFolder* result = nullptr;
    const QDomNodeList entries = feed.elementsByTagName(QStringLiteral("atom:entry"));
    for (int i = 0; i < entries.size(); ++i) {
        CloudFileInfo* info = CloudFileInfo::fromAtomEntryClientTimes(entries.at(i).toElement());
        // Each document goes to the folder it names; one whose folder is not
        // cached has nowhere to live.
        CloudFolder* folder = find(info->folderId());
        if (!folder) {
            delete info;
            continue;
        }
        folder->addFileInfo(info);
        if (!result)
            result = folder;
    }
    return result;
}

void FolderCacheStore::clear()
{
    QMutexLocker lock(&mutex);
    for (CloudFolder* folder : qAsConst(m_owned)) {
        // Documents belong to their folder but its destructor leaves them.
        while (CloudFileInfo* info = folder->takeFirstFileInfo())
            delete info;
        delete folder;
    }
    m_owned.clear();
    map.clear();
}

void FolderCacheStore::dump()
{
    QMutexLocker lock(&mutex);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        qDebug() << it.key() << ":" << it.value()->path();
}

QDomElement FolderCacheStore::findTop(const QDomNode& node, const QString& part)
{
    QDomNode current = node.isDocument() ? node.toDocument().documentElement() : node;
    while (!current.isNull()) {
        if (current.nodeName().contains(part))
            return current.toElement();
        current = current.firstChild();
    }
    return QDomElement();
}

CloudFolder* FolderCacheStore::mergeListing(const QDomElement& element, const QString& lookupKey,
                                            const QString& scheme, const QString& sysname,
                                            const std::function<CloudFolder*()>& makeRoot,
                                            const MergeRules& rules)
{
    QMutexLocker lock(&mutex);
    if (CloudFolder* known = find(lookupKey)) {
        QString key = known->path();
        if (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        addChildFolders(known, element, key, sysname, rules);
        return known;
    }
    CloudFolder* root = makeRoot();
    insert(root, scheme + QStringLiteral("://"));
    addChildFolders(root, element, scheme + QStringLiteral(":/"), sysname, rules);
    return root;
}

void FolderCacheStore::addChildFolders(CloudFolder* parent, const QDomElement& element,
                                       const QString& parentKey, const QString& sysname,
                                       const MergeRules& rules)
{
    QMutexLocker lock(&mutex);
    if (rules.favoriteChildren) {
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.nodeName() != QLatin1String("favorite"))
                continue;
            const QDomElement child = node.toElement();
            mergeChild(parent, CloudFavoriteFolder::fromFavoriteXML(child), child, parentKey,
                       sysname, rules, true);
        }
    }
    if (rules.folderChildren) {
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.nodeName() != QLatin1String("fs:folder"))
                continue;
            const QDomElement child = node.toElement();
            mergeChild(parent, CloudFolder::fromFolderXML(sysname, child, parent), child,
                       parentKey, sysname, rules, !rules.keepEmptyFolderNames);
        }
    }
}

void FolderCacheStore::mergeChild(CloudFolder* parent, CloudFolder* folder,
                                  const QDomElement& child, const QString& parentKey,
                                  const QString& sysname, const MergeRules& rules,
                                  bool dropEmptyName)
{
    if (dropEmptyName && folder->name().isEmpty()) {
        delete folder;
        return;
    }
    CloudFolder* kept = parent->childFolderByName(folder->name());
    if (kept) {
        // A listing does not refresh a folder that is already known.
        delete folder;
    } else {
        kept = folder;
        insert(kept, parentKey + QLatin1Char('/') + kept->name());
        parent->addChildFolder(kept);
    }
    if (child.hasChildNodes())
        addChildFolders(kept, child, parentKey + QLatin1Char('/') + kept->name(), sysname, rules);
}
