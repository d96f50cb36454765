/*
 * Matches what a sync run plans against the requests already listed, and takes listed requests out
 * when the plan or the tree moves on. A planned event passes the duplicate checks first, which may
 * cancel an outdated request on the way; what is then built is appended to a list and announced
 * through sendRequest. Listed requests that are dropped leave through decrementCountersAndDelete,
 * while a chain that never reached a list goes through releaseUnqueued. Only the head of a chain
 * is listed, so its later steps are found by following nextRequest.
 */
#include "engine/controllers/syncanalyzer.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QSet>

// The controller's request lists as the analyzer sees them: duplicate checks,
// cancelling outdated requests, queueing and clean-up below a removed folder.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The entries of a subtree, top included. Found from the top down: an entry
// a request holds may have been taken out of the tree, and its parent
// pointer is not to be followed.
void collectSubtree(const SnapshotEntry* top, QSet<const SnapshotEntry*>& entries)
{
    entries.insert(top);
    for (int i = 0; i < top->childCount(); ++i)
        collectSubtree(top->child(i), entries);
}

} // namespace

void SyncAnalyzer::cancelRequest(SyncRequest* request, QList<SyncRequest*>* list, SyncEvent* event,
                                 SyncRequest::ErrorCode why)
{
    // The event that replaces the request points at the entry the request
    // gives back: one the request made for itself would go with it, and
    // the request planned from the event would be built on a freed entry.
    // Held as an event's, it stays.
    SnapshotEntry* held = event ? event->entry() : nullptr;
    // The hold spans both branches below and ends only once the request has been dealt with, so
    // the add and the remove must stay paired. Without an event there is nothing to hold.
    if (held)
        held->addPendingEvent();
    // A running request stays listed: its end reaches the controller,
    // which takes it out.
    if (request->status() == 1) {
        request->abortWithError(why);
    } else {
        // Taken off the list before the signal goes out, so that no receiver finds a request there
        // that is about to be deleted.
        list->removeOne(request);
        emit decrementCountersAndDelete(request);
    }
    if (held)
        held->removePendingEvent();
}

// Answers whether the event needs no new request. The first request found with the same folder and
// path decides, since each branch after that match returns. False means either that nothing
// matched or that an outdated request was just cancelled to make room.
bool SyncAnalyzer::requestAlreadyInQueue(SyncFolder* folder, int type, SyncEvent* event,
                                         QList<SyncRequest*>* list)
{
    if (!list || !event)
        return false;
    const QString& path = event->path();
    // Nearly every check of a large run is for a path no request has yet.
    if (!SyncRequest::anyAt(folder, path))
        return false;
    // Each cancelRequest in this loop must be followed by a return: it can remove the element from
    // the very list being iterated.
    for (SyncRequest* request : qAsConst(*list)) {
        ++m_queuedRequestsCompared;
        if (request->syncFolder() != folder || request->path() != path)
            continue;
        if (request->type() == type) {
            if (type != SyncRequest::Upload)
                return true;
            // Both size and time must match for an upload to count as the same. With 100 bytes
            // queued and 120 in the event, the queued upload is cancelled and the new one may be
            // planned.
            if (request->size() == event->size() && request->modified() == event->modified())
                return true;
            // A running upload of an older version was overtaken by the
            // disk: it ends without failing.
            cancelRequest(request, list, event, SyncRequest::Overtaken);
            qDebug().noquote() << "requestAlreadyInQueue: Upload and active, aborting and removing old one. "
                                      + quoted(path);
            return false;
        }
        if (request->type() == SyncRequest::Upload && type == SyncRequest::RemoveFile) {
            qDebug().noquote() << "requestAlreadyInQueue2: and active, aborting and removing old one. "
                                      + quoted(path);
            cancelRequest(request, list, event);
            return false;
        }
        if (request->type() == SyncRequest::CreateRemoteFolder && type == SyncRequest::RemoveFolder) {
            cancelRequest(request, list, event);
            qDebug().noquote() << "requestAlreadyInQueue3: and active, aborting and removing old one. "
                                      + quoted(path);
            return false;
        }
        // Any other pairing at the path blocks the new request, such as an upload planned while a
        // RemoveFile is still listed.
        return true;
    }
    return false;
}

// Checks the lists in the order given and stops at the first refusal. This is more than a query:
// an earlier list may have had its outdated request cancelled before a later one refuses.
bool SyncAnalyzer::refusedByQueues(SyncFolder* folder, int type, SyncEvent* event,
                                   std::initializer_list<QueueCheck> checks)
{
    for (const QueueCheck& check : checks) {
        if (requestAlreadyInQueue(folder, type, event, check.list)) {
            qDebug().noquote() << check.refusal + quoted(event->path());
            return true;
        }
    }
    return false;
}

// The type -1 is meant to equal no request type, so none of the cancelling branches applies and
// whatever is listed at the path counts.
bool SyncAnalyzer::anyRequestFor(SyncFolder* folder, SyncEvent* event,
                                 std::initializer_list<QueueCheck> checks)
{
    return refusedByQueues(folder, -1, event, checks);
}

void SyncAnalyzer::queueRequest(SyncRequest* request, QList<SyncRequest*>* queue)
{
    if (!request || !queue)
        return;
    queue->append(request);
    emit sendRequest(request);
}

// Searches from the back, so of several requests with the same entry the one nearest the end is
// returned.
SyncRequest* SyncAnalyzer::runningRequestOf(SnapshotEntry* entry) const
{
    if (!runningRequests || !entry)
        return nullptr;
    for (int i = runningRequests->size() - 1; i >= 0; --i) {
        if (runningRequests->at(i)->entry() == entry)
            return runningRequests->at(i);
    }
    return nullptr;
}

SyncRequest* SyncAnalyzer::runningRequestInside(SyncFolder* folder, const QString& path) const
{
    if (!runningRequests || path.isEmpty())
        return nullptr;
    // The slash keeps siblings out: "Docs" becomes "Docs/", which matches "Docs/a.txt" but neither
    // "Docs2/a.txt" nor the folder itself.
    const QString prefix = path + QLatin1Char('/');
    for (SyncRequest* request : qAsConst(*runningRequests)) {
        if (request->syncFolder() == folder && request->path().startsWith(prefix))
            return request;
    }
    return nullptr;
}

void SyncAnalyzer::lookAgainAfterRequestOf(SyncFolder* folder, const SnapshotEntry* entry,
                                           const QString& localDir)
{
    if (!folder || !entry || (entry->state() != 1 && entry->state() != 2))
        return;
    for (QList<SyncRequest*>* list : { runningRequests, folderOperationRequests, fileRequests, smallFileRequests }) {
        if (!list)
            continue;
        for (const SyncRequest* request : qAsConst(*list)) {
            // The entry may belong to a later step of a chain, which is in no list itself. One hit
            // is enough to note the directory.
            for (const SyncRequest* step = request; step; step = step->nextRequest()) {
                if (step->entry() == entry) {
                    folder->lookAgainWhenDone(localDir);
                    return;
                }
            }
        }
    }
}

// Hands the rename to each listed request of the folder without filtering by path here; the four
// lists are walked under one lock.
void SyncAnalyzer::followFolderRename(SyncFolder* folder, const QString& from, const QString& to)
{
    if (!folder || from.isEmpty() || to.isEmpty() || from == to)
        return;
    QMutexLocker lock(&mutex);
    for (QList<SyncRequest*>* list : { runningRequests, folderOperationRequests, fileRequests, smallFileRequests }) {
        if (!list)
            continue;
        for (SyncRequest* request : qAsConst(*list)) {
            if (request->syncFolder() == folder)
                request->followRename(from, to);
        }
    }
}

void SyncAnalyzer::queueChain(SyncRequest* first)
{
    queueRequest(first, fileRequests);
}

// Puts next behind the last step of head, so aside, back and an upload run in that order. The link
// is made before queueing, because queueing announces the head at once. If next is null, nothing
// is queued and head is released; head itself must not be null.
bool SyncAnalyzer::queueChainThen(SyncRequest* head, SyncRequest* next)
{
    if (!next) {
        releaseUnqueued(head);
        return false;
    }
    head->lastInChain()->setNextRequest(next);
    queueChain(head);
    return true;
}

// For requests in no list only: a listed one would leave its pointer behind. deleteLater keeps the
// object valid until control returns to the event loop.
void SyncAnalyzer::releaseUnqueued(SyncRequest* request)
{
    if (!request)
        return;
    request->giveBack();
    request->deleteLater();
}

void SyncAnalyzer::removeRequestsAssociatedWith(SyncRequest* request)
{
    if (!request)
        return;
    const QString prefix = request->path() + QLatin1Char('/');
    SyncFolder* folder = request->syncFolder();
    qDebug().noquote() << "removeRequestsAssociatedWith: " + prefix;

    struct Walk {
        QList<SyncRequest*>* list;
        const char* label;
        bool running;
    };
    // The small-files queue is walked too: a live upload into a folder that
    // is being removed must not recreate it in the cloud.
    const Walk walks[] = {
        { folderOperationRequests, "removeRequestsAssociatedWith (folder), removing: ", false },
        { fileRequests, "removeRequestsAssociatedWith (file), removing: ", false },
        { smallFileRequests, "removeRequestsAssociatedWith (small file), removing: ", false },
        { runningRequests, "removeRequestsAssociatedWith (active), removing: ", true },
    };
    for (const Walk& walk : walks) {
        if (!walk.list)
            continue;
        // The index stays put after a removal, as the next request moves into its place. The
        // recursive call may shrink this list too, but it removes only paths below the prefix, and
        // those before the index have already failed that test.
        for (int i = 0; i < walk.list->size();) {
            SyncRequest* candidate = walk.list->at(i);
            // Only requests of the same sync folder lie inside the removed folder.
            if (candidate->syncFolder() != folder || !candidate->path().startsWith(prefix)) {
                ++i;
                continue;
            }
            qDebug().noquote() << walk.label + candidate->path();
            if (candidate->status() == 1)
                candidate->abortWithError(SyncRequest::NoError);
            walk.list->removeAt(i);
            // The running list mixes kinds, so there the request itself is asked; in the folder
            // list, membership is enough.
            const bool folderOperation = walk.list == folderOperationRequests
                || (walk.running && candidate->isFolderRequest());
            emit decrementCountersAndDelete(candidate);
            if (folderOperation)
                removeRequestsAssociatedWith(candidate);
        }
    }
}

// Drops what works on the subtree below top, or on top itself, except for keep, which may be null.
void SyncAnalyzer::dropRequestsInside(Snapshot* snapshot, SnapshotEntry* top, SyncRequest* keep)
{
    if (!snapshot || !top)
        return;
    QSet<const SnapshotEntry*> inside;
    collectSubtree(top, inside);
    const QString prefix = top->relativePath(false) + QLatin1Char('/');
    SyncFolder* stoppedIn = nullptr;
    for (QList<SyncRequest*>* list : { folderOperationRequests, fileRequests, smallFileRequests, runningRequests }) {
        if (!list)
            continue;
        for (int i = 0; i < list->size();) {
            SyncRequest* candidate = list->at(i);
            const SyncFolder* owner = candidate->syncFolder();
            // Three tests, because an entry taken out of the tree is no longer in the collected
            // set; its parent or its path can still place it inside. The entry pointers are only
            // compared, not followed.
            const bool within = candidate != keep && owner && owner->snapshot() == snapshot
                && (inside.contains(candidate->entry()) || inside.contains(candidate->parentEntry())
                    || candidate->path().startsWith(prefix));
            if (!within) {
                ++i;
                continue;
            }
            qDebug().noquote() << "dropRequestsInside: " + quoted(candidate->path());
            if (candidate->status() == 1)
                candidate->abortWithError(SyncRequest::NoError);
            if (list == runningRequests)
                stoppedIn = candidate->syncFolder();
            list->removeAt(i);
            emit decrementCountersAndDelete(candidate);
        }
    }
    // Sent once after all lists are walked, however many running requests were dropped, so the
    // receiver meets the lists in their final state.
    if (stoppedIn)
        emit runningRequestDropped(stoppedIn);
}
