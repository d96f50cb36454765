#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/remotelevelmatch.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QSet>

// The remote pass: one cloud listing against the snapshot entry of the same
// folder. Files are matched by document id, then by name; folders by id only.

namespace {

void progressLine(int index, const char* method)
{
    if (index > 0 && index % 500 == 0)
        qDebug().noquote() << "SyncAnalyzer:processEvents(\"" + QString::number(index)
                                  + "\") method: " + method;
}

// An event about a document of the listing, filled from the document.
SyncEvent* documentEvent(int type, const QString& path, const QString& cloudId,
                         const QString& parentId, CloudFileInfo* document, SnapshotEntry* entry,
                         SnapshotEntry* parentEntry, bool withContent)
{
    SyncEvent* event = new SyncEvent(type, path, cloudId, parentId, document->size(),
                                     document->modified(), entry);
    event->setCreated(document->created());
    event->setParentEntry(parentEntry);
    event->setNewName(document->name());
    event->setEncrypted(document->isEncrypted());
    if (withContent) {
        event->setHref(document->href());
        event->setChecksum(document->md5());
        event->setStreamCount(document->nrStreams());
    }
    return event;
}

} // namespace

bool SyncAnalyzer::analyzeRemote(SyncFolder* folder, SnapshotEntry* levelEntry,
                                 CloudFolder* listing)
{
    if (!folder || stopRightNow(folder->snapshot()))
        return false;
    const bool found = analyzeRemoteFolders(folder, levelEntry, listing);
    if (stopRightNow(folder->snapshot()))
        return false;
    return found;
}

bool SyncAnalyzer::analyzeRemoteFolders(SyncFolder* folder, SnapshotEntry* levelEntry,
                                        CloudFolder* listing)
{
    if (!folder)
        return false;
    Snapshot* snapshot = folder->snapshot();
    if (stopRightNow(snapshot) || !listing || !levelEntry)
        return false;

    SyncEventList* events = folder->remoteEvents();
    const QString levelId = levelEntry->folderId();
    const QString levelPath = levelEntry->relativePath(false);
    int produced = 0;
    QSet<QString> matchedByName;
    RemoteLevelMatch match(levelEntry, listing);
    // A listing that could not be made whole proves no absence: what it
    // holds is applied, and nothing it lacks is taken as removed.
    const bool absenceTells = !listing->isListingIncomplete();
    auto hand = [&](SyncEvent* event) {
        events->append(event);
        ++produced;
    };

    // Snapshot children against the listing.
    for (int i = 0; i < levelEntry->childCount(); ++i) {
        if (stopRightNow(snapshot))
            return false;
        progressLine(i, "analyzeRemote Cache");
        SnapshotEntry* child = levelEntry->child(i);
        const QString path = child->relativePath(false);
        if (child->isFile()) {
            CloudFileInfo* document = match.documentById(child->documentId());
            if (document) {
                if (document->name() == child->name()) {
                    if (child->mainChecksum() != document->md5())
                        hand(documentEvent(1, path, child->documentId(), child->folderId(),
                                           document, child, levelEntry, true));
                } else {
                    QString renamedPath;
                    if (AnalyzerPaths::cloudItemPath(folder, levelPath, document->name(), &renamedPath)) {
                        hand(documentEvent(2, path, child->documentId(), child->folderId(),
                                           document, child, levelEntry, false));
                        // Saved again under its new name as well: the
                        // renamed file's update follows the rename (renames
                        // are settled first), or its old bytes stayed until
                        // some later run. In every mode: one whose rename
                        // is not carried out on the disk waits (see
                        // resolveEvent), as a download-only folder's does.
                        if (child->mainChecksum() != document->md5()) {
                            SyncEvent* update = documentEvent(1, renamedPath, child->documentId(),
                                                              child->folderId(), document, child,
                                                              levelEntry, true);
                            update->setFollowsRename(true);
                            hand(update);
                        }
                    }
                }
                continue;
            }
            document = match.documentByName(child->name());
            // A document another entry knows by its id is that entry's,
            // renamed onto this name: this entry's document is gone.
            bool nameTaken = false;
            if (document && !document->id().isEmpty()
                && match.entryFor(document->id(), document->folderId())) {
                document = nullptr;
                nameTaken = true;
            }
            if (document) {
                // The document was replaced under the same name: the entry
                // takes the new id, which a download fetches and a change
                // on the disk pairs with; it is no addition besides.
                matchedByName.insert(document->id());
                SnapshotEntry::storeCloudId(child, document->id());
                match.entryTookDocumentId(child);
                if (child->mainChecksum() != document->md5())
                    hand(documentEvent(1, path, child->documentId(), child->folderId(),
                                       document, child, levelEntry, true));
                continue;
            }
            if (!absenceTells)
                continue;
            // The level's own id, not the one the entry kept: a folder made
            // again in the cloud has a new id, and an upload-only folder's
            // upload of the file that went with the old one goes there.
            SyncEvent* removed = new SyncEvent(3, path, child->documentId(), levelId,
                                               child->size(), child->modified(), child);
            removed->setParentEntry(levelEntry);
            removed->setNameTakenInCloud(nameTaken);
            hand(removed);
            continue;
        }
        CloudFolder* cloudChild = match.folderById(child->folderId());
        if (cloudChild && cloudChild->name() == child->name())
            continue;
        if (!cloudChild && !absenceTells)
            continue;
        // Renamed to a name the disk must not take: the folder stays as it is.
        QString renamedPath;
        if (cloudChild && !AnalyzerPaths::cloudItemPath(folder, levelPath, cloudChild->name(), &renamedPath))
            continue;
        SyncEvent* event = new SyncEvent(cloudChild ? 2 : 3, path, child->folderId(), levelId, child);
        event->setParentEntry(levelEntry);
        if (cloudChild)
            event->setNewName(cloudChild->name());
        hand(event);
    }

    // Cloud folders the snapshot does not know.
    for (int i = 0; i < listing->childFolderCount(); ++i) {
        if (stopRightNow(snapshot))
            return false;
        progressLine(i, "analyzeRemoteFolders");
        CloudFolder* cloudChild = listing->childFolderAt(i);
        if (match.entryFor(QString(), cloudChild->id()))
            continue;
        QString path;
        if (!AnalyzerPaths::cloudItemPath(folder, levelPath, cloudChild->name(), &path))
            continue;
        SyncEvent* added = new SyncEvent(0, path, cloudChild->id(), levelId, nullptr);
        added->setParentEntry(levelEntry);
        hand(added);
    }

    // Cloud documents the snapshot does not know.
    for (int i = 0; i < listing->fileInfoCount(); ++i) {
        if (stopRightNow(snapshot))
            return false;
        progressLine(i, "analyzeRemoteFiles");
        CloudFileInfo* document = listing->fileInfoAt(i);
        if (SnapshotEntry* known = match.entryFor(document->id(), document->folderId())) {
            known->setEncrypted(document->isEncrypted());
            continue;
        }
        if (matchedByName.contains(document->id()))
            continue;
        QString path;
        bool newFailure = false;
        if (!AnalyzerPaths::cloudItemPath(folder, levelPath, document->name(), &path, &newFailure)) {
            if (newFailure && document->name().isEmpty())
                qWarning() << "Error: Server DB has a file with empty name";
            continue;
        }
        SyncEvent* added = documentEvent(0, path, document->id(), document->folderId(), document,
                                         nullptr, levelEntry, true);
        added->setNewName(QString());
        hand(added);
    }
    return produced > 0;
}
