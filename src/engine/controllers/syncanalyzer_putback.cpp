#include "engine/controllers/syncanalyzer.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/controllers/analyzerpaths.h"
#include "engine/requests/syncrequest.h"

#include <QDebug>
#include <memory>
#include <utility>

// An upload-only folder puts a file back into the cloud that another device
// removed or replaced there. That device may have renamed another document
// onto the name as well: an upload by the name would replace that
// document's bytes, which no sync here has seen under the name. The
// renamed document takes back the name the disk knows it by (in an
// upload-only folder the disk's names win), and the upload follows. So
// does a disk rename onto a name another device's rename gave away. A new
// document another device stored under the name taken back steps aside.

SyncEvent* SyncAnalyzer::takeCloudRenameOnto(SyncFolder* folder, const QString& path, bool isFile)
{
    if (folder->folderMode() != SyncFolder::UploadMode)
        return nullptr;
    auto ontoPath = [&path, isFile](const SyncEvent* event) {
        return event && event->type() == 2 && event->isFile() == isFile && event->entry()
            && !event->newName().isEmpty() && AnalyzerPaths::withLastSegment(event->path(), event->newName()) == path;
    };
    // The cloud's renames are settled as one batch taken out of the list:
    // one not settled yet is looked for there too.
    if (pendingCloudBatch) {
        for (SyncEvent*& slot : *pendingCloudBatch) {
            if (ontoPath(slot))
                return std::exchange(slot, nullptr);
        }
    }
    return folder->remoteEvents()->takeFirstWhere(ontoPath);
}

bool SyncAnalyzer::renameBackBeforeDiskRename(SyncFolder* folder, SyncEvent* cloudRename, bool* planned)
{
    if (folder->folderMode() != SyncFolder::UploadMode || cloudRename->type() != 2 || !cloudRename->entry()
        || cloudRename->newName().isEmpty())
        return false;
    // The cloud's rename alone is never carried to the disk here; the
    // disk's rename, settled after it, was refused for the taken name on
    // every run.
    const QString path = AnalyzerPaths::withLastSegment(cloudRename->path(), cloudRename->newName());
    const std::unique_ptr<SyncEvent> diskRename(folder->localEvents()->takeFirstWhere([&](const SyncEvent* event) {
        return event->type() == 2 && event->isFile() == cloudRename->isFile()
            && event->entry() != cloudRename->entry() && !event->newName().isEmpty()
            && AnalyzerPaths::withLastSegment(event->path(), event->newName()) == path;
    }));
    if (!diskRename)
        return false;
    qWarning().noquote() << "renameBackBeforeDiskRename: another document was renamed onto \"" + path
                                + "\"; it takes back its name \"" + cloudRename->entry()->name() + "\" first";
    *planned = renameBackThen(folder, cloudRename, [&] { return addRenameRemoteItem(folder, diskRename.get(), false); });
    return true;
}

bool SyncAnalyzer::putBackInCloud(SyncFolder* folder, SyncEvent* local)
{
    const std::unique_ptr<SyncEvent> renamed(local->isFile() ? takeCloudRenameOnto(folder, local->path(), true) : nullptr);
    if (!renamed)
        return addUpload(folder, local, true) != nullptr;
    qWarning().noquote() << "putBackInCloud: another document was renamed onto \"" + local->path()
                                + "\"; it takes back its name \"" + renamed->entry()->name() + "\" first";
    return renameBackThen(folder, renamed.get(), [&] { return addUpload(folder, local, false); });
}

bool SyncAnalyzer::renameBackThen(SyncFolder* folder, SyncEvent* renamed, const std::function<SyncRequest*()>& next)
{
    SyncRequest* head = renameBackChain(folder, renamed);
    return head && queueChainThen(head, next());
}

SyncRequest* SyncAnalyzer::renameBackChain(SyncFolder* folder, SyncEvent* renamed)
{
    renamed->setNewName(renamed->entry()->name());
    const QString taken = AnalyzerPaths::withLastSegment(renamed->path(), renamed->newName());
    // Another synced document the other device renamed onto the name taken
    // back: the disk still holds it under its own name, so it takes that
    // back first, and so on along the renames (the rename back was refused
    // for the taken name on every run, and what waited behind it never
    // went up). Each rename is taken out of the list once, so a ring of
    // renames ends.
    const std::unique_ptr<SyncEvent> holder(takeCloudRenameOnto(folder, taken, renamed->isFile()));
    SyncRequest* before = nullptr;
    if (holder && holder->entry() && holder->entry() != renamed->entry()) {
        qWarning().noquote() << "renameBackChain: another document was renamed onto \"" + taken
                                    + "\"; it takes back its name \"" + holder->entry()->name() + "\" first";
        before = renameBackChain(folder, holder.get());
        if (!before)
            return nullptr;
    }
    // Another device may have stored a new document under the name the
    // renamed item takes back: nobody's old version here, it steps aside
    // in the cloud under a conflict name first (the rename back was refused
    // for the taken name on every run).
    const std::unique_ptr<SyncEvent> occupant(takeCloudNewFileAt(folder, taken));
    SyncRequest* aside = nullptr;
    if (occupant) {
        occupant->setNewName(conflictNameFor(folder, occupant->path()));
        aside = addRenameRemoteItem(folder, occupant.get(), false);
        if (!aside) {
            releaseUnqueued(before);
            return nullptr;
        }
    }
    SyncRequest* back = addRenameRemoteItem(folder, renamed, false);
    if (!back) {
        // The renamed item is busy: nothing goes over it now, and the next
        // listing meets both again.
        releaseUnqueued(aside);
        releaseUnqueued(before);
        return nullptr;
    }
    SyncRequest* head = back;
    for (SyncRequest* first : { aside, before }) {
        if (first) {
            first->lastInChain()->setNextRequest(head);
            head = first;
        }
    }
    return head;
}
