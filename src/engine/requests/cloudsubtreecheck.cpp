#include "engine/requests/cloudsubtreecheck.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"
#include "records/syncfolder/snapshot.h"

#include <QDebug>
#include <QDomElement>
#include <QUrl>

namespace {

// The snapshot's file for a cloud document: by document id, else (a
// document replaced under the same name) by name.
const SnapshotEntry* knownFile(const SnapshotEntry* level, const CloudFileInfo& document)
{
    const SnapshotEntry* byName = nullptr;
    for (int i = 0; i < level->childCount(); ++i) {
        const SnapshotEntry* child = level->child(i);
        if (!child->isFile())
            continue;
        if (child->documentId() == document.id())
            return child;
        if (child->name() == document.name())
            byName = child;
    }
    return byName;
}

SnapshotEntry* knownFolder(const SnapshotEntry* level, const QString& folderId)
{
    for (int i = 0; i < level->childCount(); ++i) {
        SnapshotEntry* child = level->child(i);
        if (!child->isFile() && child->folderId() == folderId)
            return child;
    }
    return nullptr;
}

} // namespace

CloudSubtreeCheck::CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId,
                                     SnapshotEntry* entry, QObject* parent)
    : QObject(parent), apiClient(apiClient), tag(new SnapshotEntry(nullptr, QString(), QStringLiteral("temp")))
{
    pending.append(Level(folderId, entry, QString()));
}

CloudSubtreeCheck::CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId,
                                     SnapshotEntry* entry, const QString& documentId, QObject* parent)
    : CloudSubtreeCheck(apiClient, folderId, entry, documentId, QString(), parent)
{
}

CloudSubtreeCheck::CloudSubtreeCheck(QuorvelUnthreaded* apiClient, const QString& folderId,
                                     SnapshotEntry* entry, const QString& documentId, const QString& name,
                                     QObject* parent)
    : CloudSubtreeCheck(apiClient, folderId, entry, parent)
{
    documentMode = !documentId.isEmpty() || !name.isEmpty();
    onlyDocument = documentId;
    onlyName = name;
}

CloudSubtreeCheck::~CloudSubtreeCheck()
{
    cancelRequests();
}

void CloudSubtreeCheck::inShare(const QString& favorite, const QString& path)
{
    favoriteId = favorite;
    if (!pending.isEmpty()) {
        pending.first().sharePath = path;
        // Below the share's top, the path may lead elsewhere by now.
        pending.first().placeKnown = path.isEmpty();
    }
}

void CloudSubtreeCheck::execute()
{
    if (!apiClient) {
        finish(false);
        return;
    }
    if (!favoriteId.isEmpty()) {
        connect(apiClient, &QuorvelUnthreaded::getFavoritesRequestLoaded, this, &CloudSubtreeCheck::onShareItems);
    } else {
        connect(apiClient, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
                this, &CloudSubtreeCheck::onFolders);
        connect(apiClient,
                qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(&QuorvelUnthreaded::folderList),
                this, &CloudSubtreeCheck::onItems);
    }
    nextLevel();
}

void CloudSubtreeCheck::abort()
{
    ended = true;
    cancelRequests();
}

void CloudSubtreeCheck::nextLevel()
{
    if (ended)
        return;
    if (pending.isEmpty()) {
        finish(true);
        return;
    }
    const Level next = pending.takeFirst();
    levelId = next.id;
    levelEntry = next.entry;
    levelPath = next.sharePath;
    levelPlaceKnown = next.placeKnown;
    levelConfirms = next.confirms;
    levelConfirmsName = next.confirmsName;
    levelPlaceProven = false;
    if (levelId.isEmpty() || !levelEntry) {
        finish(false);
        return;
    }
    if (!levelEntry->isLoaded())
        SnapshotEntry::loadChildrenFromDatabase(levelEntry);
    foldersDone = false;
    itemsDone = false;
    levelSeenFrom = documentsSeen.size();
    levelFoldersFrom = foldersSeen.size();
    levelPendingFrom = pending.size();
    pages.start();
    CloudDrive* home = CloudProfile::instance()->homeDrive();
    const QString homeSysname = home ? home->sysname() : QStringLiteral("vmos");
    if (documentMode || !favoriteId.isEmpty()) {
        // One document: its folder's own documents are all that count. A
        // share lists its folders among its documents.
        foldersDone = true;
        sendItemsPage(0);
        return;
    }
    foldersRequest = apiClient->getFolderListing(
        QStringLiteral("folders/") + QString::fromLatin1(QUrl::toPercentEncoding(levelId)), tag.get(),
        homeSysname, QString(), QStringLiteral("false"));
    watch(foldersRequest);
    sendItemsPage(0);
}

void CloudSubtreeCheck::sendItemsPage(int offset)
{
    pages.asked(offset);
    if (!favoriteId.isEmpty()) {
        itemsRequest = apiClient->getFavItem(favoriteId, levelId, levelPath, offset, pageSize);
    } else if (documentMode && !onlyName.isEmpty()) {
        // An upload under a name replaces the document of that name, which
        // the service finds by itself: one request, however large and busy
        // the folder (paged through, the check of a folder another device
        // writes to never ended whole).
        itemsRequest = apiClient->queryFolderByTitle(levelId, onlyName, offset, pageSize,
                                                     QStringLiteral("queryFolder"));
        if (itemsRequest)
            itemsRequest->setSnapshotEntry(tag.get());
    } else {
        itemsRequest = apiClient->queryFolder(levelId, tag.get(), offset, pageSize, QStringLiteral("queryFolder"));
    }
    watch(itemsRequest);
}

void CloudSubtreeCheck::watch(QuorvelRequest* request)
{
    if (!request) {
        finish(false);
        return;
    }
    // The request's own failure: another caller's failed listing is not ours.
    connect(request, &QuorvelRequest::failed, this,
            [this](bool lost, bool locked, bool auth, QString text) {
                if (ended)
                    return;
                ended = true;
                cancelRequests();
                emit failed(lost, locked, auth, text);
            });
}

void CloudSubtreeCheck::onFolders(QDomElement root, SnapshotEntry* answered, QString folderId)
{
    if (ended || answered != tag.get() || foldersDone || folderId != levelId)
        return;
    foldersDone = true;
    foldersRequest.clear();
    for (QDomElement child = root.firstChildElement(QStringLiteral("fs:folder"));
         !documentMode && !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("fs:folder"))) {
        if (!takeFolder(child.attribute(QStringLiteral("id")), child.attribute(QStringLiteral("name"))))
            return;
    }
    if (itemsDone)
        nextLevel();
}

bool CloudSubtreeCheck::takeFolder(const QString& id, const QString& name)
{
    SnapshotEntry* known = knownFolder(levelEntry, id);
    if (!known) {
        qDebug().noquote() << "CloudSubtreeCheck: a folder this device never saw: " + name;
        finish(false);
        return false;
    }
    // A share lists a folder by its path of names: a name that is no single
    // segment would list another place. Nothing there is taken as known.
    QString below;
    if (!Utility::joinRelativePath(levelPath, name, &below)) {
        qDebug().noquote() << "CloudSubtreeCheck: a shared folder's name names no folder: " + name;
        finish(false);
        return false;
    }
    pending.append(Level(id, known, below));
    foldersSeen.append(Seen{ levelId, id, known->name(), known->relativePath(true) });
    return true;
}

void CloudSubtreeCheck::forgetLevelPages()
{
    levelPlaceProven = false;
    while (documentsSeen.size() > levelSeenFrom)
        documentsSeen.removeLast();
    // A share's folders came in the same pages.
    if (!favoriteId.isEmpty()) {
        while (foldersSeen.size() > levelFoldersFrom)
            foldersSeen.removeLast();
        while (pending.size() > levelPendingFrom)
            pending.removeLast();
    }
}

void CloudSubtreeCheck::onShareItems(QDomElement element, int totalResult, int startIndex, int itemsPerPage)
{
    // The share's listings come through the client's shared signal: only
    // the answer to this check's own request is taken.
    if (ended || !itemsRequest || !apiClient || apiClient->answeringRequest() != itemsRequest.data())
        return;
    onItems(element, tag.get(), totalResult, startIndex, itemsPerPage, levelId);
}

void CloudSubtreeCheck::onItems(QDomElement element, SnapshotEntry* answered, int totalResult,
                                int startIndex, int itemsPerPage, QString folderId)
{
    if (ended || answered != tag.get() || itemsDone || folderId != levelId)
        return;
    itemsRequest.clear();
    Q_UNUSED(totalResult);
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    // Only a whole listing proves anything, either way: one the check could
    // not read, or whose total kept moving, is a check that did not end,
    // never evidence of a version this device did not see.
    const ListingPages::Outcome outcome = pages.take(element, ListingPages::entriesOf(element));
    if (outcome == ListingPages::Outcome::Fails) {
        failUnfinished(pages.why());
        return;
    }
    if (outcome == ListingPages::Outcome::Restart) {
        // Entries shifted between pages: the level is listed again.
        forgetLevelPages();
        sendItemsPage(0);
        return;
    }
    for (const QDomElement& entry : pages.fresh()) {
        if (!favoriteId.isEmpty() && !takeSharePlace(entry))
            return;
        // A level that only shows its child's place compares nothing.
        if (!levelConfirms.isEmpty())
            continue;
        const QDomElement childFolder = entry.firstChildElement(QStringLiteral("dc:childFolder"));
        if (!favoriteId.isEmpty() && !childFolder.isNull()) {
            if (!documentMode
                && !takeFolder(childFolder.text(), entry.firstChildElement(QStringLiteral("atom:title")).text()))
                return;
            continue;
        }
        const std::unique_ptr<CloudFileInfo> document(CloudFileInfo::fromAtomEntryClientTimes(entry));
        if (documentMode && (onlyDocument.isEmpty() || document->id() != onlyDocument)
            && (onlyName.isEmpty() || document->name() != onlyName))
            continue;
        const SnapshotEntry* known = knownFile(levelEntry, *document);
        // An upload may replace under its name only a document this device
        // knows under that name: one it knows under another name was renamed
        // onto it by another device (the rename not yet carried out on the
        // disk), and the upload would take that device's version. So for a
        // new file, and for a saved one whose own document is elsewhere now.
        if (known && !onlyName.isEmpty() && document->name() == onlyName && known->name() != onlyName)
            known = nullptr;
        if (!known || known->mainChecksum() != document->md5()) {
            qDebug().noquote() << "CloudSubtreeCheck: new or changed in the cloud: " + document->name();
            unseenMd5 = document->md5();
            unseenId = document->id();
            unseenDocumentName = document->name();
            unseenIsEncrypted = document->isEncrypted();
            finish(false);
            return;
        }
        if (!documentMode)
            documentsSeen.append(Seen{ levelId, document->id(), document->name(), known->relativePath(true) });
    }
    if (!pages.isComplete()) {
        sendItemsPage(pages.nextOffset());
        return;
    }
    if (!pages.isWhole()) {
        failUnfinished(QStringLiteral("the folder kept changing while it was listed"));
        return;
    }
    if (!favoriteId.isEmpty() && !levelPlaceShown())
        return;
    itemsDone = true;
    if (foldersDone)
        nextLevel();
}

bool CloudSubtreeCheck::namesOtherHolder(const QDomElement& entry, const QString& folderId)
{
    const QString holder = entry.firstChildElement(QStringLiteral("dc:folder")).text().trimmed();
    return !holder.isEmpty() && holder != folderId;
}

bool CloudSubtreeCheck::takeSharePlace(const QDomElement& entry)
{
    const QString holder = entry.firstChildElement(QStringLiteral("dc:folder")).text().trimmed();
    if (namesOtherHolder(entry, levelId)) {
        failUnfinished(QStringLiteral("the share's folder \"%1\" is another folder now").arg(levelPath));
        return false;
    }
    if (levelConfirms.isEmpty()) {
        levelPlaceProven = levelPlaceProven || !holder.isEmpty();
        return true;
    }
    if (entry.firstChildElement(QStringLiteral("dc:childFolder")).text().trimmed() != levelConfirms)
        return true;
    if (entry.firstChildElement(QStringLiteral("atom:title")).text() != levelConfirmsName) {
        failUnfinished(QStringLiteral("the share's folder \"%1\" was renamed").arg(levelConfirmsName));
        return false;
    }
    levelPlaceProven = true;
    return true;
}

bool CloudSubtreeCheck::levelPlaceShown()
{
    if (!levelConfirms.isEmpty()) {
        if (!levelPlaceProven)
            failUnfinished(QStringLiteral("the share holds no folder \"%1\" of the one checked").arg(levelConfirmsName));
        return levelPlaceProven;
    }
    if (levelPlaceKnown || levelPlaceProven)
        return true;
    // Nothing listed named the folder that holds it (an empty folder): the
    // parent's listing shows which folder the path leads to.
    SnapshotEntry* parent = levelEntry ? levelEntry->parent() : nullptr;
    const int slash = levelPath.lastIndexOf(QLatin1Char('/'));
    if (!parent || parent->folderId().isEmpty()) {
        failUnfinished(QStringLiteral("the place of the share's folder \"%1\" cannot be shown").arg(levelPath));
        return false;
    }
    Level confirm(parent->folderId(), parent, slash < 0 ? QString() : levelPath.left(slash));
    confirm.confirms = levelId;
    confirm.confirmsName = levelPath.mid(slash + 1);
    pending.prepend(confirm);
    return true;
}

void CloudSubtreeCheck::failUnfinished(const QString& why)
{
    if (ended)
        return;
    qWarning().noquote() << "CloudSubtreeCheck: the check could not end: " + why;
    ended = true;
    cancelRequests();
    emit failed(false, false, false, why);
}

void CloudSubtreeCheck::finish(bool knownOnly)
{
    if (ended)
        return;
    ended = true;
    cancelRequests();
    emit checked(knownOnly);
}

void CloudSubtreeCheck::cancelRequests()
{
    for (QPointer<QuorvelRequest>* outstanding : {&foldersRequest, &itemsRequest}) {
        QuorvelRequest* request = outstanding->data();
        outstanding->clear();
        if (!request)
            continue;
        disconnect(request, nullptr, this, nullptr);
        if (apiClient && apiClient->getRequests().contains(request))
            apiClient->abortRequest(request);
    }
}
