/*
 * Lists the cloud side of one sync folder at a time, level by level, and reports a finished level
 * through folderFetched. A further executeNextFetch moves the folder's own cursor to the next
 * level until none is left. An ordinary level needs two answers, its child folders and its pages
 * of documents, while a followed share gets both in one run of pages. The phase, the request
 * pointers and the level's parent entry decide which answers still count. Success, failure and
 * silent ends lead back to resetManager, which frees the manager and starts the next waiting
 * folder.
 */
#include "engine/controllers/syncremotemanager.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/cloudsubtreecheck.h"
#include "engine/requests/syncrequest.h"
#include "engine/requests/syncrequestcreatepath.h"

#include <QDebug>
#include <QTimer>
#include <QThread>
#include <QUrl>

namespace {

// "vmos://Documents/Photos" -> "Documents/Photos".
QString withoutScheme(const QString& cloudPath)
{
    const int scheme = cloudPath.indexOf(QLatin1String("://"));
    return scheme < 0 ? cloudPath : cloudPath.mid(scheme + 3);
}

QStringList cloudSegments(const QString& cloudPath)
{
    return withoutScheme(cloudPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString lastSegment(const QString& cloudPath)
{
    // Calling last() on an empty list is not allowed, so a path without segments has to be caught
    // first and gives an empty name.
    const QStringList segments = cloudSegments(cloudPath);
    return segments.isEmpty() ? QString() : segments.last();
}

} // namespace

// Two slots hang on the same folder-list signal, and Qt calls them in the order they were
// connected. The answer to a root lookup therefore reaches onGetRootFolder first, which passes it
// on by hand; when the signal then calls the second slot with the same answer, m_foldersDone or
// the changed phase turns it away.
SyncRemoteManager::SyncRemoteManager(QuorvelUnthreaded* apiClient, QObject* parent)
    : QObject(parent), apiClient(apiClient)
{
    // The client's listing signals are shared by all its users; the slots
    // take only the answers to this manager's own requests.
    connect(apiClient,
            qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
            this, &SyncRemoteManager::onGetRootFolder);
    connect(apiClient,
            qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
            this, &SyncRemoteManager::onFolderFoldersFetched);
    connect(apiClient,
            qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(
                &QuorvelUnthreaded::folderList),
            this, &SyncRemoteManager::onFolderItemsFetched);
    // The favourites list names the request it answers: only this
    // manager's own is taken.
    connect(apiClient, qOverload<QDomElement, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites),
            this, [this](QDomElement element, QuorvelRequest* answered) {
                if (answered && answered == favoriteRequest.data())
                    onGetAllFavorites(element);
            });
    // So are a share's listings: the check of a removal in a share lists
    // through the same signal, and its answer is not this level's.
    connect(apiClient, &QuorvelUnthreaded::getFavoritesRequestLoaded, this,
            [this](QDomElement element, int total, int start, int perPage) {
                // Two null pointers would pass this comparison too, when no request is being
                // answered and none is pending; takeFavoriteAnswer drops that case, since it
                // demands a pending request.
                if (this->apiClient && this->apiClient->answeringRequest() == favoriteRequest.data())
                    onGetFavoriteFolder(element, total, start, perPage);
            });
    // Nothing is waiting yet, so this only brings the state to Idle and starts no folder.
    resetManager();
}

SyncRemoteManager::~SyncRemoteManager()
{
    // The requests are cancelled directly and not through resetManager, which would start the next
    // waiting folder in an object about to go.
    cancelLevelRequests();
}

// ---------------------------------------------------------------------------
// Starting and continuing

bool SyncRemoteManager::isStopped() const
{
    // The order of the tests matters: the folder and its snapshot are checked for null before the
    // snapshot is asked. No current folder, or one without a snapshot, counts as stopped, so code
    // behind a passed check may use both.
    return m_aborted || !m_currentFolder || !m_currentFolder->snapshot()
           || m_currentFolder->snapshot()->isAborted();
}

// Starts or continues a folder's listing. True means the folder is being listed or waits in the
// queue; false means there was nothing to start, either because its levels are done or because it
// failed or was stopped. With announceComplete unset, a folder whose levels are done ends without
// the remoteFetchComplete signal.
bool SyncRemoteManager::executeNextFetch(SyncFolder* folder, bool announceComplete)
{
    if (!folder)
        return false;
    if (folder == m_currentFolder) {
        qDebug() << "SyncRemoteManager::executeNextFetch, same folder!";
        return true;
    }
    if (m_currentFolder) {
        // A folder asked for twice while another is listed keeps its one place in the queue.
        if (!m_waitingFolders.contains(folder))
            m_waitingFolders.append(folder);
        qDebug() << "SyncRemoteManager::executeNextFetch, OCCUPIED: " << folder->localPath();
        return true;
    }
    // A folder started directly must not also stay in the queue, or it would be started once more
    // when the manager is next free.
    m_waitingFolders.removeAll(folder);
    m_currentFolder = folder;
    if (isStopped()) {
        resetManager();
        return false;
    }

    // A cursor means that an earlier call began this listing, so the cursor moves on to the next
    // level. Without one the listing begins at the root, further down.
    if (folder->currentRemoteFolder()) {
        CloudFolder* next = folder->nextRemoteFolder();
        if (!next) {
            if (announceComplete) {
                qDebug() << "remoteFetchComplete: " << folder->localPath();
                emit remoteFetchComplete(folder);
            }
            // The signal above goes out while the folder still occupies the manager, so a slot
            // that asks for another folder directly has it queued; this reset then starts it.
            resetManager();
            return false;
        }
        if (folder->folderType() == 2)
            return executeFavoriteFetch(folder->favoriteId(), next);
        return executeFolderFetch(next);
    }

    if (!folder->snapshot()->rootEntry()) {
        failCurrent(false, false, false, false);
        return false;
    }
    // The root is named after the last segment of the cloud path, which is
    // how the listed levels are mapped back to snapshot entries.
    const QString rootName = lastSegment(folder->cloudPath());
    if (folder->folderType() == 2) {
        // This root is a placeholder without a usable id. That sends executeFavoriteFetch to the
        // list of favourites first, and onGetAllFavorites puts the real favourite in its place.
        auto* root = new CloudFavoriteFolder(folder->favoriteType(),
                                             folder->snapshot()->rootEntry()->name(),
                                             folder->favoriteId(), QString());
        folder->setCurrentRemoteFolder(root);
        return executeFavoriteFetch(folder->favoriteId(), root);
    }
    CloudDrive* drive = folder->cloudDrive();
    const QString sysname = drive ? drive->sysname()
                                  : folder->cloudPath().section(QLatin1String("://"), 0, 0);
    auto* root = new CloudFolder(sysname, rootName, QString(), false);
    // The cursor is set before the request goes out, because the answer slots read the level they
    // belong to from it.
    folder->setCurrentRemoteFolder(root);
    return executeFolderFetch(root);
}

// Sends the requests for one level of an ordinary folder. With a known id the child folders and
// the first page of documents are asked for side by side; without one, only the root's id is
// looked up, and onGetRootFolder sends the rest. True can also mean that the level waits for a
// change of this device and that nothing has been sent yet.
bool SyncRemoteManager::executeFolderFetch(CloudFolder* folder)
{
    if (!m_currentFolder) {
        resetManager();
        // There is no folder to name here, so a receiver of this signal has to cope with a null
        // one.
        emit folderFetchFailed(nullptr, false, false, false, false);
        return false;
    }
    if (isStopped() || !folder || !apiClient) {
        resetManager();
        return false;
    }
    if (waitsForOwnChange(folder))
        return true;

    // A parent entry of this level's own: the answers bring it back, and it
    // tells them apart from every other listing of the client.
    m_levelEntry.reset(new SnapshotEntry(nullptr, m_currentFolder->cloudPath(),
                                         QStringLiteral("temp")));
    // Both marks must be down before the requests go out: the level is finished by whichever of
    // the two answers comes last and finds the other mark set.
    m_foldersDone = false;
    m_itemsDone = false;
    CloudDrive* home = CloudProfile::instance()->homeDrive();
    const QString homeSysname = home ? home->sysname() : QStringLiteral("vmos");

    // A level has an id when it came out of its parent's listing, or when it is a root whose
    // lookup has succeeded.
    if (!folder->id().isEmpty()) {
        m_phase = Phase::Level;
        qDebug() << "executeFolderFetch: Sending folder request" << m_currentFolder->localPath();
        foldersRequest = apiClient->getFolderListing(QStringLiteral("folders/")
                                                         + QString::fromLatin1(
                                                             QUrl::toPercentEncoding(folder->id())),
                                                     m_levelEntry.get(), homeSysname, QString(),
                                                     QStringLiteral("false"));
        watchFailure(foldersRequest, false);
        qDebug() << "executeFilesFetch: Sending files request" << m_currentFolder->localPath();
        // The page count starts afresh with the level; sendItemsPage then notes the offset it asks
        // for, and takePage checks the answer against that state.
        m_pages.start();
        itemsRequest = sendItemsPage(folder->id(), 0, pageSize);
        return true;
    }

    // The root, whose id is not known yet: looked up by its cloud path.
    if (!home) {
        // The lookup path begins with the home drive's folder id, so without that drive no request
        // can be formed and the root is reported as not found.
        qWarning() << "executeFolderFetch: no home drive to look the root up in";
        failCurrent(false, false, true, false);
        return false;
    }
    m_phase = Phase::RootLookup;
    QStringList encoded;
    for (const QString& segment : cloudSegments(m_currentFolder->cloudPath()))
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    const QString resource = QStringLiteral("folderpath/")
                             + QString::fromLatin1(QUrl::toPercentEncoding(home->folderId()))
                             + QLatin1Char('/') + encoded.join(QLatin1Char('/'));
    foldersRequest = apiClient->getFolderListing(resource, m_levelEntry.get(), homeSysname,
                                                 m_currentFolder->cloudPath(),
                                                 QStringLiteral("false"));
    watchFailure(foldersRequest, true);
    return true;
}

QString SyncRemoteManager::levelId(const SyncFolder* folder, const CloudFolder* level)
{
    // The root is looked up by its path until its id is known.
    if (level && !level->id().isEmpty())
        return level->id();
    // For a root still without an id this falls back to the id the snapshot remembers. If there is
    // none either the result is empty, which callers take as "not known".
    return folder && folder->snapshot() ? folder->snapshot()->folderId() : QString();
}

// Tells which cloud folder is being listed right now, as an id, or an empty string for another
// folder or an idle manager. A level held back by waitsForOwnChange counts as well; it needs its
// own test because the phase is set only after the wait. The phases of a followed share give an
// empty string.
QString SyncRemoteManager::levelInFlight(const SyncFolder* folder) const
{
    if (!folder || folder != m_currentFolder
        || (m_phase != Phase::Level && m_phase != Phase::RootLookup && !m_waitingForOwnChange))
        return QString();
    return levelId(folder, m_currentFolder->currentRemoteFolder());
}

// True holds the listing back: nothing has been sent, and a timer calls executeFolderFetch again
// for the same level, which asks here once more. False lets the listing go ahead, be it because no
// change is under way, because the level has no known id to ask about, or because the wait has
// lasted too long.
bool SyncRemoteManager::waitsForOwnChange(CloudFolder* level)
{
    // A listing the service answers while a request of this device changes
    // the same cloud folder may be older than that request, yet be compared
    // after its answer: a rename of a folder was undone on the disk. The
    // listing waits for the request's answer (a minute at most), and no
    // such request starts while the listing is on its way.
    const QString id = levelId(m_currentFolder, level);
    if (!ownChangeUnderWay || id.isEmpty() || !ownChangeUnderWay(m_currentFolder, id)) {
        // Taking the mark down here lets the next wait start its clock afresh; left up, a later
        // level would be measured from this one's start.
        m_waitingForOwnChange = false;
        return false;
    }
    if (!m_waitingForOwnChange) {
        m_waitingForOwnChange = true;
        m_ownChangeWait.start();
        // The clock runs from the first look and is not restarted by later ones, so the limit
        // holds for the whole wait and not for each round.
        qDebug() << "executeFolderFetch: waits for this device's change of the level" << m_currentFolder->localPath();
    } else if (m_ownChangeWait.elapsed() > kMostOwnChangeWaitMs) {
        qWarning() << "executeFolderFetch: listed while a change of this device is still under way"
                   << m_currentFolder->localPath();
        m_waitingForOwnChange = false;
        return false;
    }
    SyncFolder* folder = m_currentFolder;
    QTimer::singleShot(kOwnChangeLookMs, this, [this, folder, level]() {
        // The manager may have moved on before the timer fires. The folder is compared as a bare
        // pointer first and used only if it is still the current one, so one that has been dropped
        // is not touched; the cursor must also still be at the same level.
        if (m_currentFolder == folder && m_waitingForOwnChange && folder->currentRemoteFolder() == level)
            executeFolderFetch(level);
    });
    return true;
}

QuorvelRequest* SyncRemoteManager::sendItemsPage(const QString& folderId, int offset, int count)
{
    // The offset is noted before the request is sent, so that the answer can be checked against
    // what was asked.
    m_pages.asked(offset);
    if (!apiClient)
        return nullptr;
    QuorvelRequest* request = apiClient->queryFolder(folderId, m_levelEntry.get(), offset, count,
                                                     QStringLiteral("queryFolder"));
    watchFailure(request, false);
    return request;
}

void SyncRemoteManager::watchFailure(QuorvelRequest* request, bool rootLookup)
{
    if (!request)
        return;
    // The request's own failure, not the client's shared one: another
    // caller's failed listing is not this fetch's.
    // An answer that came but could not be read says nothing of the
    // folder, least of all that it is gone: the listing fails and is tried
    // again later.
    const Phase phase = rootLookup ? Phase::RootLookup : Phase::Level;
    // The phase is caught at the time of sending. A failure that arrives after the manager has
    // gone on to another phase is then told apart and dropped by the methods it is handed to.
    connect(request, &QuorvelRequest::failed, this,
            [this, phase, rootLookup](bool lost, bool locked, bool auth, QString text) {
                if (text == QuorvelUnthreaded::unreadableAnswerText())
                    unreadableListing(phase);
                else if (rootLookup)
                    onGetRootFolderFailed(lost, locked, auth, text);
                else
                    onFolderFetchFailed(lost, locked, auth, text);
            });
}

bool SyncRemoteManager::isOwnAnswer(SnapshotEntry* parentEntry) const
{
    // Entries are compared by address, not by content. A null entry is refused first, since it
    // would otherwise equal an m_levelEntry that was never set.
    return parentEntry && parentEntry == m_levelEntry.get();
}

QString SyncRemoteManager::levelName() const
{
    CloudFolder* folder = m_currentFolder ? m_currentFolder->currentRemoteFolder() : nullptr;
    return folder ? withoutScheme(folder->path()) : QString();
}

// ---------------------------------------------------------------------------
// Answers of an ordinary folder

QDomElement SyncRemoteManager::exactPathElement(const QDomElement& root,
                                                const QStringList& segments)
{
    // Walks down one level of the answer for each segment, comparing names exactly, upper and
    // lower case included. For "Documents/Photos", an answer that holds only "Documents" gives a
    // null element, not the "Documents" found on the way. An empty list of segments gives the
    // starting element itself.
    QDomElement current = root;
    for (const QString& segment : segments) {
        QDomElement match;
        for (QDomElement child = current.firstChildElement(QStringLiteral("fs:folder"));
             !child.isNull(); child = child.nextSiblingElement(QStringLiteral("fs:folder"))) {
            if (child.attribute(QStringLiteral("name")) == segment) {
                match = child;
                break;
            }
        }
        if (match.isNull())
            return QDomElement();
        current = match;
    }
    return current;
}

void SyncRemoteManager::onGetRootFolder(QDomElement element, SnapshotEntry* empty, QString id)
{
    Q_UNUSED(id);
    if (m_phase != Phase::RootLookup || !isOwnAnswer(empty))
        return;
    foldersRequest.clear();
    if (isStopped()) {
        endSilently();
        return;
    }
    // Only the folder whose whole path matches is the sync folder's root; a
    // folder found for part of the path is another folder.
    const QDomElement found = exactPathElement(element, cloudSegments(m_currentFolder->cloudPath()));
    // A null element has no attributes, so this is empty when nothing was found; the test below
    // also catches a folder that matches but carries no id.
    const QString rootId = found.attribute(QStringLiteral("id"));
    if (found.isNull() || rootId.isEmpty()) {
        qWarning() << "onGetRootFolder: the cloud folder was not found:" << m_currentFolder->cloudPath();
        failCurrent(false, false, true, false);
        return;
    }
    // The cursor holds the root that executeNextFetch put there; without it there is no object to
    // carry the id.
    CloudFolder* current = m_currentFolder->currentRemoteFolder();
    if (!current) {
        failCurrent(false, false, false, false);
        return;
    }
    m_currentFolder->updateFolderId(rootId);
    // The level has to carry the id before the two calls below, because the slots for folders and
    // documents refuse an answer whose id differs from the level's own.
    current->setId(rootId);

    // The lookup's answer already holds the root's child folders, so the level goes on with that
    // element and only the documents are asked for. The phase must change first, or
    // onFolderFoldersFetched would turn the element away.
    m_phase = Phase::Level;
    m_itemsDone = false;
    m_pages.start();
    itemsRequest = sendItemsPage(rootId, 0, pageSize);
    onFolderFoldersFetched(found, empty, rootId);
}

void SyncRemoteManager::onFolderFoldersFetched(QDomElement root, SnapshotEntry* parentEntry,
                                               QString folderId)
{
    if (m_phase != Phase::Level || !isOwnAnswer(parentEntry) || m_foldersDone)
        return;
    // Set before anything else, so that the same answer delivered a second time ends at the check
    // above and its folders are not added twice.
    m_foldersDone = true;
    foldersRequest.clear();
    if (isStopped()) {
        endSilently();
        return;
    }
    qDebug() << "onFolderFoldersFetched:" << m_currentFolder->localPath();
    CloudFolder* current = m_currentFolder->currentRemoteFolder();
    // The id in the answer must be the one of the level at the cursor. Children hung below the
    // wrong level would make its real ones look missing, so a mismatch fails the listing.
    if (!current || current->id() != folderId || folderId.isEmpty()) {
        if (current)
            qWarning() << "Trying to add items to wrong folder!";
        failCurrent(false, false, false, false);
        return;
    }
    qDebug() << "onFolderFoldersFetched: " << m_currentFolder->localPath() << " subfolder: "
             << levelName();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.nodeName() != QLatin1String("fs:folder"))
            continue;
        CloudFolder* child = CloudFolder::fromFolderXML(current->sysname(), node.toElement(), current);
        if (child->name().isEmpty()) {
            qWarning() << "SyncRemoteManager: Tried to add folder with empty name->" << child->id();
            // The child was never handed to the level, so it has to be deleted here.
            delete child;
            continue;
        }
        child->setFolderId(current->id());
        current->addChildFolder(child);
    }
    qDebug() << "onFolderFoldersFetched listing done: " << levelName();
    // The documents may have come first. If their pages are still under way, onFolderItemsFetched
    // finishes the level instead.
    if (m_itemsDone)
        executeSuccess();
}

void SyncRemoteManager::onFolderItemsFetched(QDomElement element, SnapshotEntry* parentEntry,
                                             int totalResult, int startIndex, int itemsPerPage,
                                             QString folderId)
{
    // The request pointer is not compared here: the phase, the level's own parent entry and the
    // mark for finished documents decide whether a page is taken.
    if (m_phase != Phase::Level || !isOwnAnswer(parentEntry) || m_itemsDone)
        return;
    itemsRequest.clear();
    if (isStopped()) {
        endSilently();
        return;
    }
    CloudFolder* current = m_currentFolder->currentRemoteFolder();
    if (!current || current->id() != folderId || folderId.isEmpty()) {
        if (current)
            qWarning() << "Trying to add items to wrong folder!";
        failCurrent(false, false, false, false);
        return;
    }
    // The counts come again from the page itself, read strictly: the level
    // is complete only when the pages account for the folder's total.
    Q_UNUSED(totalResult);
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    // After Fails the level has already been ended and the manager reset, perhaps with another
    // folder started, so m_currentFolder must not be used again. After Restart the documents taken
    // so far are dropped, or those listed again would stand there twice.
    switch (takePage(element, "onFolderItemsFetched")) {
    case ListingPages::Outcome::Fails:
        return;
    case ListingPages::Outcome::Restart:
        // The child folders come whole in their own answer; only the
        // documents are listed again.
        while (CloudFileInfo* stale = current->takeFirstFileInfo())
            delete stale;
        itemsRequest = sendItemsPage(folderId, 0, pageSize);
        return;
    case ListingPages::Outcome::Fits:
        break;
    }
    // Written anew with each page, so what the last page shows is what stays with the level.
    current->setListingIncomplete(!m_pages.isWhole());
    // While pages are outstanding m_itemsDone stays down, which keeps a folder answer arriving in
    // between from finishing the level too early.
    if (!m_pages.isComplete())
        itemsRequest = sendItemsPage(folderId, m_pages.nextOffset(), m_pages.nextCount());
    else
        m_itemsDone = true;
    qDebug() << "onFolderItemsFetched: " << m_pages.received() << "/" << m_pages.total()
             << m_currentFolder->localPath() << " subfolder: " << levelName();

    QList<CloudFileInfo*> page;
    for (const QDomElement& entry : m_pages.fresh())
        page << CloudFileInfo::fromAtomEntryClientTimes(entry);
    current->addFileInfos(page);
    qDebug() << "onFolderItemsFetched listing done: " << m_pages.nextOffset() << "/" << m_pages.total()
             << " folder: " << levelName();
    if (m_itemsDone && m_foldersDone)
        executeSuccess();
}

// Judges a page for ordinary folders and shares alike and writes the log line for it. It ends the
// level itself on Fails; on Restart it changes nothing but the page state, and the caller must
// drop what it has gathered and ask again from offset 0.
ListingPages::Outcome SyncRemoteManager::takePage(const QDomElement& page, const char* slot)
{
    const ListingPages::Outcome outcome = m_pages.take(page, ListingPages::entriesOf(page));
    // Put together before the switch, because failCurrent resets the manager and the level's name
    // could then no longer be read.
    const QString head = QLatin1String(slot) + QStringLiteral(": the listing of \"") + levelName();
    switch (outcome) {
    case ListingPages::Outcome::Fails:
        qWarning().noquote() << head + QStringLiteral("\" is not whole: ") + m_pages.why();
        failCurrent(false, false, false, false);
        break;
    case ListingPages::Outcome::Restart:
        qWarning().noquote() << head + QStringLiteral("\" starts again: %1 (%2 of %3)")
                                           .arg(m_pages.why())
                                           .arg(m_pages.restarts())
                                           .arg(ListingPages::kRestarts);
        break;
    case ListingPages::Outcome::Fits:
        if (!m_pages.isWhole() && m_pages.isComplete())
            qWarning().noquote() << head + QStringLiteral("\" ends not whole: the folder kept changing between its pages; "
                                                          "nothing it lacks is taken as removed");
        break;
    }
    return outcome;
}

void SyncRemoteManager::unreadableListing(Phase phase)
{
    // A failure from a phase the manager has left belongs to a listing that has already ended.
    if (m_phase != phase || !m_currentFolder)
        return;
    qWarning().noquote() << QStringLiteral("The listing of \"") + levelName()
                                + QStringLiteral("\" failed: an answer could not be read");
    if (isStopped()) {
        endSilently();
        return;
    }
    failCurrent(false, false, false, false);
}

void SyncRemoteManager::onFolderFetchFailed(bool internetConnection, bool driveWriteLocked,
                                            bool authenticatefailure, QString errorText)
{
    listingFailed(Phase::Level, "onFolderFetchFailed", internetConnection, driveWriteLocked,
                  authenticatefailure, errorText);
}

void SyncRemoteManager::onGetRootFolderFailed(bool internetDown, bool driveWriteLocked,
                                              bool authenticatefailure, QString errorText)
{
    listingFailed(Phase::RootLookup, "onGetRootFolderFailed", internetDown, driveWriteLocked,
                  authenticatefailure, errorText);
}

// Shared end for a failed lookup and a failed level. Two requests can be under way for one level;
// the first failure resets the manager, and one that comes later no longer matches the phase and
// is only logged.
void SyncRemoteManager::listingFailed(Phase phase, const char* slot, bool internetDown,
                                      bool driveWriteLocked, bool authenticationFailure,
                                      const QString& errorText)
{
    if (m_phase != phase || !m_currentFolder) {
        qDebug() << slot << ": already been here!";
        return;
    }
    qWarning() << slot << ": " << m_currentFolder->localPath() << ":"
               << m_currentFolder->snapshot()->folderId() << ":" << errorText;
    if (isStopped()) {
        endSilently();
        return;
    }
    // The error text is looked at only when none of the other causes was reported. A lost
    // connection is thus never passed on as a missing folder, even if its text would match.
    const bool notFound = !internetDown && !driveWriteLocked && !authenticationFailure
                          && SyncRequest::isNotFoundText(errorText);
    failCurrent(internetDown, driveWriteLocked, notFound, authenticationFailure);
}

// Reached when everything asked for about the level has arrived. It finds the snapshot entry that
// belongs to the cloud folder, frees the manager and only then announces the level.
void SyncRemoteManager::executeSuccess()
{
    CloudFolder* current = m_currentFolder ? m_currentFolder->currentRemoteFolder() : nullptr;
    if (!current || current->id().isEmpty()) {
        // Nothing could ever be listed below a folder without an id.
        qWarning() << "executeSuccess: Response folder id is empty.";
        failCurrent(false, false, true, false);
        return;
    }
    SyncFolder* folder = m_currentFolder;
    SnapshotEntry* entry = folder->entryForCloudFolder(current);
    // An upload-only folder never carries another device's rename of a
    // folder to the disk: the disk's folder keeps its name and its entry,
    // which knows the cloud folder by its id. Passed over by its new name,
    // the level's new files never went up; taken for a new disk folder of
    // that name (the renamed folder goes back to the disk's name first),
    // they went up into the renamed folder.
    if (folder->folderMode() == SyncFolder::UploadMode) {
        // A match by id takes precedence over the one by path found above, but only in upload
        // mode; the path match stays when no entry knows the id.
        if (SnapshotEntry* known = folder->entryForCloudFolderId(current))
            entry = known;
    }
    if (!entry) {
        qWarning() << "executeSuccess: " << folder->localPath() << ":" << current->path()
                   << " | Entry not found->" << current->id();
        if (folder->folderMode() == SyncFolder::UploadMode) {
            // An upload-only folder never makes the cloud's own folders on
            // the disk, so it has no entry for them: such a level holds
            // nothing to do and is passed over. Failing here stopped the
            // whole folder (its uploads too) on every run.
            resetManager();
            // The cursor still stands on the level passed over, so this call moves on to the one
            // after it. If the reset has started a waiting folder, this one joins the end of the
            // queue instead.
            executeNextFetch(folder, true);
            return;
        }
        failCurrent(false, false, true, false);
        return;
    }
    // Keeps the cloud folder's id with the entry, which is what a search by id can go by once the
    // names differ.
    entry->setFolderId(current->id());
    qDebug() << "executeSuccess: " << folder->localPath() << ":" << current->path() << " | Id: "
             << current->id();
    // The reset comes before the signal, so a slot that asks for the next level at once does not
    // find this folder still listed as current, which would end its call without sending anything.
    // Folder, level and entry are held in local variables because the reset clears
    // m_currentFolder.
    resetManager();
    emit folderFetched(folder, current, entry);
}

// ---------------------------------------------------------------------------
// Followed shares

bool SyncRemoteManager::executeFavoriteFetch(const QString& favoriteId, CloudFolder* folder)
{
    if (!m_currentFolder)
        return false;
    if (!folder || !apiClient) {
        resetManager();
        return false;
    }
    // Needed on both paths: when the list of favourites is fetched first, that step leaves the
    // page state alone and the first page of content starts from here.
    m_pages.start();
    if (!folder->id().isEmpty())
        executeFavoriteItemsFetch(favoriteId, folder->id(), folder->relativePath(), 0, pageSize);
    else
        executeFavoriteListFetch();
    return true;
}

// Fetches the user's favourites to find the one this sync folder follows; needed while the level
// has no id. onGetAllFavorites goes on with the content from there.
void SyncRemoteManager::executeFavoriteListFetch()
{
    m_phase = Phase::FavoriteList;
    favoriteRequest = apiClient->getFavorites(QString());
    if (favoriteRequest)
        connect(favoriteRequest.data(), &QuorvelRequest::failed, this,
                [this](bool lost, bool other, bool auth, QString) {
                    onGetAllFavoritesFailed(lost, other, auth);
                });
}

// Used for the first page, for later ones and for a restart. The page state is not reset here,
// since that would lose the count of what earlier pages brought.
void SyncRemoteManager::executeFavoriteItemsFetch(const QString& favoriteId,
                                                  const QString& folderId,
                                                  const QString& relativePath, int offset,
                                                  int count)
{
    m_phase = Phase::FavoriteItems;
    m_pages.asked(offset);
    // Folder id and relative path are both sent. The path may meanwhile lead elsewhere, which is
    // why onGetFavoriteFolder checks the entries against the id.
    favoriteRequest = apiClient->getFavItem(favoriteId, folderId, relativePath, offset, count);
    if (favoriteRequest)
        connect(favoriteRequest.data(), &QuorvelRequest::failed, this,
                [this](bool lost, bool other, bool auth, QString text) {
                    if (text == QuorvelUnthreaded::unreadableAnswerText())
                        unreadableListing(Phase::FavoriteItems);
                    else
                        onGetFavoriteFolderFailed(lost, other, auth,
                                                  text == QLatin1String("Not Found"));
                });
}

// Claims an answer for the given phase. True means that the request is ticked off and the current
// folder may be used; false means that the caller has to return at once, as the answer was not
// expected or the listing has just been ended.
bool SyncRemoteManager::takeFavoriteAnswer(Phase phase)
{
    // The favourite answers come through the client's shared signals: only
    // while this manager waits for the one it asked for are they its own.
    if (m_phase != phase || !favoriteRequest || !m_currentFolder)
        return false;
    favoriteRequest.clear();
    if (isStopped()) {
        endSilently();
        return false;
    }
    return true;
}

void SyncRemoteManager::onGetAllFavorites(QDomElement element)
{
    if (!takeFavoriteAnswer(Phase::FavoriteList))
        return;
    SyncFolder* folder = m_currentFolder;
    CloudFavoriteFolder* favorite = nullptr;
    for (QDomElement e = element.firstChildElement(QStringLiteral("favorite")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("favorite"))) {
        // The share is recognised by its favourite id or, failing that, by its web share id, so it
        // is still found when only the first has changed. An empty web share id is not compared: a
        // favourite without that attribute reads as empty too, and the first such one would match.
        if (e.attribute(QStringLiteral("id")) == folder->favoriteId()
            || (!folder->webShareId().isEmpty()
                && e.attribute(QStringLiteral("webShareId")) == folder->webShareId())) {
            favorite = CloudFavoriteFolder::fromFavoriteXML(e);
            break;
        }
    }
    if (!favorite) {
        qWarning() << "onGetAllFavorites, Couldn't find favorite: " << folder->name();
        failCurrent(false, false, true, false);
        return;
    }
    qDebug() << "Root FavoriteId och Name" << favorite->favoriteId() << "|" << favorite->name();
    // The placeholder root goes; the favourite takes its place.
    folder->clearRemoteFolders();
    if (folder->favoriteType() != favorite->access())
        folder->setFavoriteType(favorite->access());
    // The ids found in the list replace the remembered ones, and the record is saved only after
    // they are all set. With a match by web share id, this is where a changed favourite id is
    // taken over for the requests that follow.
    folder->setWebShareId(favorite->webShareId());
    folder->setWebShareName(favorite->webShareName());
    folder->setFavoriteId(favorite->favoriteId());
    folder->setCurrentRemoteFolder(favorite);
    folder->snapshot()->setFolderId(favorite->id());
    folder->updateInDB(QString());
    // The root entry has to carry the same id as the snapshot, since levels are matched to entries
    // by it.
    SnapshotEntry::changeRootFolderId(folder->snapshot()->rootEntry(), favorite->id());
    executeFavoriteItemsFetch(favorite->favoriteId(), favorite->id(), QString(), 0, pageSize);
}

void SyncRemoteManager::onGetAllFavoritesFailed(bool internetDown, bool other,
                                                bool authenticationFailure)
{
    if (m_phase != Phase::FavoriteList || !m_currentFolder)
        return;
    favoriteRequest.clear();
    qWarning() << "onGetFavoriteFolderFailed: " << m_currentFolder->cloudPath() << ":"
               << m_currentFolder->favoriteId();
    if (isStopped()) {
        endSilently();
        return;
    }
    failCurrent(internetDown, other, false, authenticationFailure);
}

void SyncRemoteManager::onGetFavoriteFolder(QDomElement element, int totalResult, int startIndex,
                                            int itemsPerPage)
{
    if (!takeFavoriteAnswer(Phase::FavoriteItems))
        return;
    // Only a level of a share can be filled here. A missing cursor gives null as well, and both
    // end as not found.
    auto* current = dynamic_cast<CloudFavoriteFolder*>(m_currentFolder->currentRemoteFolder());
    if (!current) {
        failCurrent(false, false, true, false);
        return;
    }
    Q_UNUSED(totalResult);
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    switch (takePage(element, "onGetFavoriteFolder")) {
    case ListingPages::Outcome::Fails:
        return;
    case ListingPages::Outcome::Restart:
        // A share's folders come in its pages too: all of it is listed again.
        current->deleteChildren();
        executeFavoriteItemsFetch(m_currentFolder->favoriteId(), current->id(), current->relativePath(), 0,
                                  pageSize);
        return;
    case ListingPages::Outcome::Fits:
        break;
    }
    current->setListingIncomplete(!m_pages.isWhole());
    for (const QDomElement& entry : m_pages.fresh()) {
        // Listed by path, a level must show it is the folder asked for: its
        // documents name their folder as its child folders do. The owner
        // may have given the path to another folder meanwhile; that one's
        // content is no answer, and the listing is not whole.
        if (CloudSubtreeCheck::namesOtherHolder(entry, current->id())) {
            qWarning() << "SyncRemoteManager: the share's path now leads to another folder:"
                       << current->relativePath();
            failCurrent(false, false, false, false);
            return;
        }
        // An entry that contains a dc:childFolder element is a folder; any other is taken as a
        // document.
        if (!entry.elementsByTagName(QStringLiteral("dc:childFolder")).isEmpty()) {
            CloudFavoriteFolder* child = CloudFavoriteFolder::fromAtomEntry(entry, current);
            // A child naming another parent fails the whole level instead of being skipped: a
            // level that silently lacked it could be read as if the folder had been removed.
            if (child->folderId() != current->id()) {
                qWarning() << "SyncRemoteManager: Wrong favorite parent folder : "
                           << child->folderId() << " : " << current->id();
                delete child;
                failCurrent(false, false, false, false);
                return;
            }
            if (child->name().isEmpty()) {
                qWarning() << "SyncRemoteManager: Tried to add favorite subfolder with empty name->"
                           << child->id();
                delete child;
                continue;
            }
            child->setFavoriteId(current->favoriteId());
            current->addChildFolder(child);
            continue;
        }
        CloudFileInfo* info = CloudFileInfo::fromAtomEntry(entry);
        info->setFolderId(current->id());
        current->addFileInfo(info);
    }
    qDebug() << "onGetFavoriteFolder | folder: " << current->name();
    // Unlike an ordinary level, the next page is asked for only after this one has been read in
    // full, because any entry in it may still fail the listing. There is no second answer to wait
    // for, so the last page finishes the level.
    if (!m_pages.isComplete()) {
        executeFavoriteItemsFetch(m_currentFolder->favoriteId(), current->id(),
                                  current->relativePath(), m_pages.nextOffset(), m_pages.nextCount());
        return;
    }
    executeSuccess();
}

void SyncRemoteManager::onGetFavoriteFolderFailed(bool internetConnection, bool driveNoteFound,
                                                  bool authenticationerror, bool favoriteNotFound)
{
    if (m_phase != Phase::FavoriteItems || !m_currentFolder)
        return;
    // The failed request is ticked off first, so the clean-up in failCurrent or endSilently does
    // not try to abort it.
    favoriteRequest.clear();
    qWarning() << "onGetFavoriteFolderFailed";
    if (isStopped()) {
        endSilently();
        return;
    }
    failCurrent(internetConnection, driveNoteFound, favoriteNotFound, authenticationerror);
}

// ---------------------------------------------------------------------------
// A missing root

bool SyncRemoteManager::createRoot(SyncFolder* folder)
{
    auto* request = new SyncRequestCreatePath(apiClient, folder, this);
    createRootRequest = request;
    connect(request, &SyncRequest::syncRequestComplete, this, &SyncRemoteManager::onCreateRoot);
    connect(request, &SyncRequest::syncRequestFailed, this, &SyncRemoteManager::onCreateRootFailed);
    // A request that cannot even start is handled like one that failed later, so the caller hears
    // of both through the same signal.
    if (!request->execute())
        onCreateRootFailed(request);
    return true;
}

void SyncRemoteManager::onCreateRoot(SyncRequest* request)
{
    if (!request)
        return;
    // Disconnected first, so the finished request cannot call this manager again before it is
    // deleted. The deletion is put off because the request may be the one whose signal is running
    // right now.
    disconnect(request, nullptr, this, nullptr);
    SyncFolder* folder = request->syncFolder();
    request->deleteLater();
    if (createRootRequest == request)
        createRootRequest.clear();
    // Passing false keeps remoteFetchComplete from being sent for this start. If another folder is
    // being listed, this one is queued.
    executeNextFetch(folder, false);
}

void SyncRemoteManager::onCreateRootFailed(SyncRequest* request)
{
    if (!request)
        return;
    disconnect(request, nullptr, this, nullptr);
    SyncFolder* folder = request->syncFolder();
    // The error code and the folder are read while the request is still in hand; the signal at the
    // end needs both.
    const SyncRequest::ErrorCode code = request->errorCode();
    request->deleteLater();
    if (createRootRequest == request)
        createRootRequest.clear();
    // The third flag, not found, is false whatever the code: it was the making of the folder that
    // failed, not a search for it.
    emit folderFetchFailed(folder, code == SyncRequest::InternetConnectionLost,
                           code == SyncRequest::DriveWriteLocked, false,
                           code == SyncRequest::AuthenticationFailure);
}

// ---------------------------------------------------------------------------
// Ending

void SyncRemoteManager::forgetUnboundRoot()
{
    // A root whose lookup never finished has no id and no children: left as
    // the cursor, the next start would take the listing for complete.
    CloudFolder* current = m_currentFolder ? m_currentFolder->currentRemoteFolder() : nullptr;
    // Only a root is dropped. A level with a parent keeps its place as the cursor, so the levels
    // already listed are not lost.
    if (current && current->id().isEmpty() && !current->parentFolder())
        m_currentFolder->clearRemoteFolders();
}

// Ends the current listing with an error. The order is fixed: cancelling needs the request
// pointers and forgetting the root needs the current folder, and resetManager clears both. The
// signal comes last, when the manager is free or already busy with the next waiting folder, so the
// folder is kept in a local variable.
void SyncRemoteManager::failCurrent(bool internetDown, bool driveLocked, bool notFound,
                                    bool authentication)
{
    SyncFolder* folder = m_currentFolder;
    cancelLevelRequests();
    forgetUnboundRoot();
    resetManager();
    emit folderFetchFailed(folder, internetDown, driveLocked, notFound, authentication);
}

// The same steps as for a failure but without the signal, for a folder that was stopped on
// purpose: nobody is told of an error, and the next waiting folder gets its turn.
void SyncRemoteManager::endSilently()
{
    cancelLevelRequests();
    forgetUnboundRoot();
    resetManager();
}

void SyncRemoteManager::cancelLevelRequests()
{
    for (QPointer<QuorvelRequest>* pending : {&foldersRequest, &itemsRequest, &favoriteRequest}) {
        QuorvelRequest* request = pending->data();
        // Cleared before the abort, so anything that runs during it finds no pending request.
        pending->clear();
        if (!request)
            continue;
        // Must come before the abort: a failure reported by the aborted request would otherwise be
        // taken for a failure of the level.
        disconnect(request, nullptr, this, nullptr);
        // Aborted only if the client still counts it among its requests; one it has let go of
        // needs no more than the disconnect above.
        if (apiClient && apiClient->getRequests().contains(request))
            apiClient->abortRequest(request);
    }
}

// Brings the manager back to Idle and starts the next waiting folder. It forgets the pending
// requests without stopping them, so whoever ends a level early has to call cancelLevelRequests
// first. On return m_currentFolder may already be another folder, so callers must not count on it
// being null.
void SyncRemoteManager::resetManager()
{
    m_currentFolder = nullptr;
    m_waitingForOwnChange = false;
    foldersRequest.clear();
    itemsRequest.clear();
    favoriteRequest.clear();
    m_aborted = false;
    m_phase = Phase::Idle;
    m_foldersDone = false;
    m_itemsDone = false;
    // The last page read is let go with the level (its entries hold it).
    m_pages.start();
    qDebug() << "resetManager()";
    // Folders that were stopped while waiting are dropped on the way. With A stopped and B and C
    // behind it, A is dropped, B is started and C stays. If B ends at once, its own end comes back
    // through this method and takes C.
    while (!m_waitingFolders.isEmpty()) {
        SyncFolder* next = m_waitingFolders.takeFirst();
        if (!next->snapshot() || next->snapshot()->isAborted())
            continue;
        // The queue holds nothing but the folders, so a waiting one is started with the completion
        // signal on, whatever its caller had passed.
        executeNextFetch(next, true);
        break;
    }
}

// Takes a folder out without a signal, whether it is being listed or still waits. Stopping the
// current one lets the next in the queue start; stopping a waiting one leaves the running listing
// alone.
void SyncRemoteManager::stopFetch(SyncFolder* folder)
{
    if (folder && folder == m_currentFolder) {
        cancelLevelRequests();
        forgetUnboundRoot();
        resetManager();
        return;
    }
    m_waitingFolders.removeAll(folder);
}

// Stops everything and keeps the manager stopped. resetManager is not used for this, as it would
// lift the abort mark and start a waiting folder.
bool SyncRemoteManager::abortAll()
{
    // The members are used without a lock, so the work is done in the manager's own thread. A call
    // from another thread only queues it, and the true it gets comes before anything has been
    // stopped.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this]() { abortAll(); }, Qt::QueuedConnection);
        return true;
    }
    cancelLevelRequests();
    if (SyncRequest* root = createRootRequest.data()) {
        createRootRequest.clear();
        // Disconnected before the abort, so that onCreateRootFailed does not run and report a
        // failure for a stop that was asked for.
        disconnect(root, nullptr, this, nullptr);
        root->abortWithError(SyncRequest::NoError);
        root->deleteLater();
    }
    m_currentFolder = nullptr;
    m_waitingForOwnChange = false;
    m_phase = Phase::Idle;
    // From here on isStopped is true, even for a folder that is otherwise ready to be listed.
    m_aborted = true;
    m_waitingFolders.clear();
    return true;
}

// Lifts the mark set by abortAll and starts nothing by itself, since the queue was emptied there.
// Like abortAll, it moves to the manager's own thread first; both are queued in order, so an abort
// followed by this call from the same other thread takes effect in that order.
void SyncRemoteManager::resetAborted()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this]() { resetAborted(); }, Qt::QueuedConnection);
        return;
    }
    m_aborted = false;
}
