/*
 * Keeps cloud folders and their documents as a tree in memory and creates folders from several XML
 * forms. Parent pointers serve path() and rootFolder(), while the child lists serve lookup and
 * deletion; neither side updates the other. Documents come in through addFileInfo or addFileInfos,
 * which merge a record into an earlier one of the same name. Lookups are linear scans, and some of
 * them add to one process-wide counter. Memory is released through deleteChildren, not by the
 * destructors.
 */
#include "cloud/cloudfolder.h"

#include <atomic>

#include <QDebug>
#include <QHash>
#include <QDomElement>

#include "cloud/cloudfileinfo.h"
#include "foundation/utils/utility.h"

namespace {

// Depth-first search below element for the node whose id attribute is id.
QDomElement findDescendantById(const QDomNode& element, const QString& id)
{
    // The starting element itself is not tested. Each child is checked before its own subtree, and
    // that subtree before the next sibling, so the first match in document order wins.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        if (!child.isNull() && child.attribute(QStringLiteral("id")) == id)
            return child;
        if (node.hasChildNodes()) {
            const QDomElement found = findDescendantById(node, id);
            if (!found.isNull())
                return found;
        }
    }
    // A null element is a usable result: attribute() on it returns the caller's default, which
    // CloudFolder::fromPortsXML relies on.
    return QDomElement();
}

} // namespace

// ------------------------------------------------------------------ CloudFolder

CloudFolder::CloudFolder(const QString& sysname, const QString& name, const QString& id,
                         bool favorite)
    : CloudFileObject(name, id)
    , m_sysname(sysname)
    , m_favorite(favorite)
{
}

CloudFolder::CloudFolder(const QString& sysname, const QString& name, bool favorite)
    : CloudFolder(sysname, name, QString(), favorite)
{
}

// Follows parent links only, so it works for a folder not yet in its parent's child list. A folder
// without a parent is its own root; a cycle of parent links would never end.
CloudFolder* CloudFolder::rootFolder()
{
    CloudFolder* folder = this;
    while (folder->m_parent)
        folder = folder->m_parent;
    return folder;
}

// Null is ignored, but duplicates are not checked, and the child's parent pointer is left for the
// caller to set.
void CloudFolder::addChildFolder(CloudFolder* child)
{
    if (child)
        m_children.append(child);
}

// Only unlinks: the child is not deleted and keeps its parent pointer.
void CloudFolder::removeChildFolder(CloudFolder* child)
{
    m_children.removeOne(child);
}

CloudFolder* CloudFolder::childFolderByName(const QString& name) const
{
    for (CloudFolder* child : m_children) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

namespace {
// Shared by all folders and possibly several threads. Relaxed ordering is enough because no other
// data is published through this number.
std::atomic<quint64> comparisons{0};
}

quint64 CloudFolder::itemsCompared()
{
    return comparisons.load(std::memory_order_relaxed);
}

CloudFolder* CloudFolder::childFolderById(const QString& id) const
{
    // Adds the full list size before the search, even if it stops early: a hit on the first of ten
    // children still counts ten.
    comparisons.fetch_add(quint64(m_children.size()), std::memory_order_relaxed);
    for (CloudFolder* child : m_children) {
        if (child->id() == id)
            return child;
    }
    return nullptr;
}

// The child passes to the caller, who must delete it or link it elsewhere. The null result for an
// empty list is what ends the loop in deleteChildren.
CloudFolder* CloudFolder::takeFirstChildFolder()
{
    return m_children.isEmpty() ? nullptr : m_children.takeFirst();
}

CloudFileInfo* CloudFolder::fileInfoByName(const QString& name) const
{
    comparisons.fetch_add(quint64(m_documents.size()), std::memory_order_relaxed);
    for (CloudFileInfo* info : m_documents) {
        if (info->name() == name)
            return info;
    }
    return nullptr;
}

CloudFileInfo* CloudFolder::fileInfoById(const QString& id) const
{
    comparisons.fetch_add(quint64(m_documents.size()), std::memory_order_relaxed);
    for (CloudFileInfo* info : m_documents) {
        if (info->id() == id)
            return info;
    }
    return nullptr;
}

// After a merge the passed record is usually deleted, so the caller must not use its pointer again
// but look the document up by name. Each call scans the whole list; for many records addFileInfos
// is cheaper.
void CloudFolder::addFileInfo(CloudFileInfo* entry)
{
    if (!entry)
        return;
    CloudFileInfo* existing = fileInfoByName(entry->name());
    if (!existing) {
        m_documents.append(entry);
        return;
    }
    mergeFileInfo(existing, entry);
}

void CloudFolder::addFileInfos(const QList<CloudFileInfo*>& entries)
{
    if (entries.isEmpty())
        return;
    // Each name to the first document that has it, as fileInfoByName finds it.
    QHash<QString, CloudFileInfo*> byName;
    // Sized for the case that every entry is new, so the table need not grow while the page is
    // read.
    byName.reserve(m_documents.size() + entries.size());
    for (CloudFileInfo* info : qAsConst(m_documents)) {
        // QHash::insert replaces an existing value, so without this check the last document of a
        // name would win instead of the first.
        if (!byName.contains(info->name()))
            byName.insert(info->name(), info);
    }
    for (CloudFileInfo* entry : entries) {
        if (!entry)
            continue;
        // value() returns a null pointer for an unknown name, which marks the entry as new.
        CloudFileInfo* existing = byName.value(entry->name());
        if (!existing) {
            m_documents.append(entry);
            // Registering the new entry lets duplicates within one page meet: for "a", "b", "a" in
            // an empty folder, two documents are appended and the third entry is merged into the
            // first.
            byName.insert(entry->name(), entry);
            continue;
        }
        // A merge keeps the existing document's name.
        mergeFileInfo(existing, entry);
    }
}

// The existing object survives and takes over the newer values, so pointers to it held elsewhere
// stay valid and its place in the list does not change.
void CloudFolder::mergeFileInfo(CloudFileInfo* existing, CloudFileInfo* entry)
{
    if (existing == entry)
        return; // the same record again: nothing to merge, and it must live on
    if (existing->isEncrypted() != entry->isEncrypted()) {
        // "x" and the encrypted "x.cse" both want the local name "x". They
        // are two documents: merging them would have one overwrite the
        // other. The plain one keeps the name; the encrypted one is left
        // out of the listing (and so never downloaded over it).
        qWarning() << "CloudFolder: an encrypted document collides with" << entry->name() << "- left out";
        // Here the listed document is the plain one, so the newcomer is dropped and nothing in the
        // list changes.
        if (entry->isEncrypted()) {
            delete entry;
            return;
        }
        // Here the listed document is the encrypted one. Its object is turned into the plain
        // document: flag, checksum and stream count change only in this case, and the shared
        // assignments below do the rest.
        existing->setEncrypted(false);
        existing->setChecksum(entry->checksum());
        existing->setNrStreams(int(entry->nrStreams()));
    }
    // The name is not copied because both callers matched the records by it.
    existing->setContentType(entry->contentType());
    existing->setId(entry->id());
    existing->setSize(entry->size());
    existing->setModified(entry->modified());
    existing->setAction(entry->action());
    existing->setMd5(entry->md5());
    delete entry;
}

// Returns false if no document has the name. The record is only taken off the list, not deleted,
// so a pointer to it remains valid.
bool CloudFolder::removeFileInfoByName(const QString& name)
{
    CloudFileInfo* info = fileInfoByName(name);
    return info && m_documents.removeOne(info);
}

bool CloudFolder::removeFileInfoById(const QString& id)
{
    CloudFileInfo* info = fileInfoById(id);
    return info && m_documents.removeOne(info);
}

CloudFileInfo* CloudFolder::takeFirstFileInfo()
{
    return m_documents.isEmpty() ? nullptr : m_documents.takeFirst();
}

// Each child is unlinked, emptied and only then deleted, because its destructor would not free
// what hangs below it. Pointers to any descendant or document are dangling afterwards. The result
// is true in every case.
bool CloudFolder::deleteChildren()
{
    while (CloudFolder* child = takeFirstChildFolder()) {
        child->deleteChildren();
        delete child;
    }
    while (CloudFileInfo* info = takeFirstFileInfo())
        delete info;
    return true;
}

QString CloudFolder::path() const
{
    if (m_parent) {
        QString parentPath = m_parent->path();
        if (!parentPath.endsWith(QLatin1Char('/')))
            parentPath += QLatin1Char('/');
        return parentPath + name();
    }
    if (m_favorite)
        return name();
    return m_sysname + QStringLiteral("://") + name();
}

// The root contributes nothing, not even its name: "Music" in "Documents" below the root gives
// "Documents/Music". The test for an empty parent path prevents a leading slash.
QString CloudFolder::relativePath() const
{
    if (!m_parent)
        return QString();
    QString parentPath = m_parent->relativePath();
    if (!parentPath.isEmpty() && !parentPath.endsWith(QLatin1Char('/')))
        parentPath += QLatin1Char('/');
    return parentPath + name();
}

CloudFolder* CloudFolder::fromFolderXML(const QString& sysname, const QDomElement& element,
                                        CloudFolder* parent)
{
    CloudFolder* folder = new CloudFolder(sysname, element.attribute(QStringLiteral("name")), false);
    folder->setId(element.attribute(QStringLiteral("id")));
    folder->setChecksum(element.attribute(QStringLiteral("checksum")));
    folder->setType(element.attribute(QStringLiteral("type"), QStringLiteral("folder")));
    folder->setContent(element.attribute(QStringLiteral("content")));
    folder->setCustom(element.attribute(QStringLiteral("custom")));
    folder->setLink(element.attribute(QStringLiteral("link")) == QLatin1String("true"));
    folder->setListview(element.attribute(QStringLiteral("listview")));
    folder->setSystem(element.attribute(QStringLiteral("system")));
    // Sets the upward link only; the caller still has to call addChildFolder on the parent.
    folder->setParentFolder(parent);
    return folder;
}

CloudFolder* CloudFolder::fromPortsXML(const QString& sysname, const QDomElement& element)
{
    // Stands in for missing attributes. It is ordinary text, so callers must compare with "none"
    // rather than test for an empty string.
    const QString none = QStringLiteral("none");
    const QString action = element.attribute(QStringLiteral("action"), none);
    const QString childFolderId = element.attribute(QStringLiteral("childFolderId"), none);
    const QString folderId = element.attribute(QStringLiteral("folderId"), none);
    const QString client = element.attribute(QStringLiteral("client"));
    const bool moving = element.attribute(QStringLiteral("moving")) == QLatin1String("1");
    // The name is not on the notification itself but on the nested element whose id equals
    // childFolderId. If there is no such element, the name becomes "none".
    const QString name = findDescendantById(element, childFolderId)
                             .attribute(QStringLiteral("name"), none);

    qDebug() << element;
    // childFolderId identifies the folder itself; folderId, stored below, is the one containing
    // it.
    CloudFolder* folder = new CloudFolder(sysname, QString(), childFolderId, false);
    folder->setName(name);
    folder->setType(QStringLiteral("folder"));
    folder->setAction(action);
    folder->setFolderId(folderId);
    folder->setClient(client);
    folder->setMoving(moving);
    return folder;
}

// ---------------------------------------------------------- CloudFavoriteFolder

CloudFavoriteFolder::CloudFavoriteFolder(int access, const QString& name,
                                         const QString& favoriteId, const QString& id)
    : CloudFolder(QStringLiteral("Favorites"), name, id, true)
    , m_favoriteId(favoriteId)
    , m_access(access)
{
}

CloudFavoriteFolder::CloudFavoriteFolder(int access, const QString& name,
                                         const QString& favoriteId)
    : CloudFavoriteFolder(access, name, favoriteId, QString())
{
}

CloudFavoriteFolder* CloudFavoriteFolder::fromPortsXML(const QDomElement& element)
{
    const QString favoriteId = element.attribute(QStringLiteral("favoriteId"));
    QString containingId;
    QString id;
    // The meaning of folderId depends on the form. With childFolderId="7" and folderId="3" the
    // folder is 7 inside 3; with folderId="7" and parentFolderId="3" the result is the same.
    if (element.hasAttribute(QStringLiteral("childFolderId"))) {
        containingId = element.attribute(QStringLiteral("folderId"));
        id = element.attribute(QStringLiteral("childFolderId"));
    } else {
        containingId = element.attribute(QStringLiteral("parentFolderId"));
        id = element.attribute(QStringLiteral("folderId"));
    }
    const QString name = element.attribute(QStringLiteral("name"), QStringLiteral("unknown"));

    // No access level is read from this element, so the folder starts at 0, read.
    CloudFavoriteFolder* folder = new CloudFavoriteFolder(0, name, favoriteId, id);
    folder->setFolderId(containingId);
    folder->setAction(element.attribute(QStringLiteral("action")));
    folder->setHref(element.attribute(QStringLiteral("href"), QStringLiteral("not set")));
    folder->setType(QStringLiteral("folder"));
    return folder;
}

CloudFavoriteFolder* CloudFavoriteFolder::fromFavoriteXML(const QDomElement& element)
{
    const QString favoriteId = element.attribute(QStringLiteral("id"));
    const QString accessText = element.attribute(QStringLiteral("access"), QStringLiteral("read"));
    // "read" and any text not recognised below stay at 0, the lowest level.
    int access = 0;
    if (accessText == QLatin1String("create"))
        access = 1;
    else if (accessText == QLatin1String("update"))
        access = 2;
    QString folderId = element.attribute(QStringLiteral("folder_id"));
    // A share without a folder id of its own is filed under its favourite id, so id() still has
    // something to be found by.
    if (folderId.isEmpty())
        folderId = favoriteId;

    CloudFavoriteFolder* folder = new CloudFavoriteFolder(
        access, element.attribute(QStringLiteral("name")), favoriteId, folderId);
    // The created attribute is kept in the checksum field, so for these folders checksum() is not
    // a digest of the content.
    folder->setChecksum(element.attribute(QStringLiteral("created")));
    folder->setSharingUserName(element.attribute(QStringLiteral("sharingUserName")));
    folder->setWebShareId(element.attribute(QStringLiteral("webShareId")));
    folder->setWebShareName(element.attribute(QStringLiteral("webShareName")));
    // A missing document_id counts as "0" and means a folder; an id such as "15" means that the
    // share is a single file.
    const QString documentId = element.attribute(QStringLiteral("document_id"), QStringLiteral("0"));
    folder->setType(documentId != QLatin1String("0") ? QStringLiteral("file") : QStringLiteral("folder"));
    return folder;
}

CloudFavoriteFolder* CloudFavoriteFolder::fromAtomEntry(const QDomElement& entry,
                                                        CloudFavoriteFolder* parent)
{
    QString name;
    QString containingId;
    QString id;
    QString href;
    for (QDomNode node = entry.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        if (child.isNull())
            continue;
        const QString tag = child.nodeName();
        if (tag == QLatin1String("atom:title"))
            name = child.text();
        else if (tag == QLatin1String("dc:folder"))
            containingId = child.text();
        else if (tag == QLatin1String("dc:childFolder"))
            id = child.text();
        else if (tag == QLatin1String("atom:link")
                 && child.attribute(QStringLiteral("rel")) == QLatin1String("enclosure"))
            href = child.attribute(QStringLiteral("href"));
    }
    // Access level and favourite id are not read from the entry but inherited from the parent;
    // without a parent they are 0 and empty.
    CloudFavoriteFolder* folder = new CloudFavoriteFolder(
        parent ? parent->access() : 0, name, parent ? parent->favoriteId() : QString(), id);
    folder->setFolderId(containingId);
    folder->setHref(href);
    folder->setType(QStringLiteral("folder"));
    // As in fromFolderXML, the parent's child list is not touched.
    folder->setParentFolder(parent);
    return folder;
}
