#include "engine/controllers/syncanalyzer.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"

#include <QDebug>
#include <memory>

// An upload-only folder puts a file back into the cloud that another device
// removed or replaced there. That device may have renamed another document
// onto the name as well: an upload by the name would replace that
// document's bytes, which no sync here has seen under the name. The
// renamed document takes back the name the disk knows it by (in an
// upload-only folder the disk's names win), and the upload follows.

SyncEvent* SyncAnalyzer::takeCloudRenameOnto(SyncFolder* folder, const SyncEvent* local)
{
    return folder->remoteEvents()->takeFirstWhere([local](const SyncEvent* event) {
        return event->type() == 2 && event->isFile() && event->entry()
            && event->parentEntry() == local->parentEntry() && event->newName() == local->name();
    });
}

bool SyncAnalyzer::putBackInCloud(SyncFolder* folder, SyncEvent* local)
{
    const std::unique_ptr<SyncEvent> renamed(local->isFile() ? takeCloudRenameOnto(folder, local) : nullptr);
    if (!renamed)
        return addUpload(folder, local, true) != nullptr;
    qWarning().noquote() << "putBackInCloud: another document was renamed onto \"" + local->path()
                                + "\"; it takes back its name \"" + renamed->entry()->name() + "\" first";
    return renameBackThenUpload(folder, renamed.get(), local);
}

bool SyncAnalyzer::renameBackThenUpload(SyncFolder* folder, SyncEvent* renamed, SyncEvent* local)
{
    renamed->setNewName(renamed->entry()->name());
    SyncRequest* back = addRenameRemoteFile(folder, renamed, false);
    if (!back) {
        // The renamed document is busy: nothing goes over it now, and the
        // next listing meets both again.
        return false;
    }
    return queueChainThen(back, addUpload(folder, local, false));
}
