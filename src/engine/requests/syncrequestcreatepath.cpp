/*
 * Runs two asynchronous steps in a row for the sync folder's cloud path: resolving it, then
 * creating it, and finally stores the resulting folder id in the sync folder. Each step has its
 * own helper object, which is released in the slot that receives its result, before the next step
 * or the failure report. A failure in either step ends the request.
 */
#include "engine/requests/syncrequestcreatepath.h"

#include "cloud/cloudfolder.h"
#include "cloud/cloudpath.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/resolvepathrequest.h"

#include <QDebug>

SyncRequestCreatePath::SyncRequestCreatePath(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                             QObject* parent)
    : SyncRequest(CreateRootFolder, apiClient, syncFolder, QString(), nullptr, nullptr, parent)
{
}

SyncRequestCreatePath::~SyncRequestCreatePath()
{
    releaseResolve();
    releaseCreate();
}

// A missing sync folder or client is reported only by the false return; later failures arrive
// through the helpers' signals.
bool SyncRequestCreatePath::execute()
{
    setStatus(1);
    if (!m_syncFolder || !apiClient) {
        onFailed(GeneralError, false);
        return false;
    }
    resolveRequest = new ResolvePathRequest(m_syncFolder->cloudPath());
    connect(resolveRequest, &ResolvePathRequest::pathResolved, this,
            &SyncRequestCreatePath::onPathResolved);
    connect(resolveRequest, &ResolvePathRequest::pathResolveFailed, this,
            &SyncRequestCreatePath::onPathResolveFailed);
    resolveRequest->execute(apiClient);
    return true;
}

// Called from slots that the helper's own signal started, so deletion is deferred. Resetting the
// pointer makes further calls, such as the destructor's, do nothing.
void SyncRequestCreatePath::releaseResolve()
{
    if (!resolveRequest)
        return;
    disconnect(resolveRequest, nullptr, this, nullptr);
    resolveRequest->deleteLater();
    resolveRequest = nullptr;
}

void SyncRequestCreatePath::releaseCreate()
{
    if (!createRequest)
        return;
    disconnect(createRequest, nullptr, this, nullptr);
    createRequest->deleteLater();
    createRequest = nullptr;
}

// The resolved path itself is not used: success only opens the way for the second step, which
// starts again from the sync folder's cloud path.
void SyncRequestCreatePath::onPathResolved(CloudPath* path)
{
    Q_UNUSED(path);
    releaseResolve();
    createRequest = new CreatePathRequest(m_syncFolder->cloudPath(), false);
    connect(createRequest, &CreatePathRequest::pathCreated, this,
            &SyncRequestCreatePath::onCreatePath);
    connect(createRequest, &CreatePathRequest::failedCreatePath, this,
            &SyncRequestCreatePath::onCreatePathFailed);
    createRequest->execute(apiClient);
}

void SyncRequestCreatePath::onCreatePath(CreatePathRequest* req)
{
    CloudFolder* deepest = req ? req->cloudFolder() : nullptr;
    // Copied out before releaseCreate() lets go of the request through which the folder is
    // reached. A null request or folder gives an empty id, which must not replace the stored root
    // id.
    const QString id = deepest ? deepest->id() : QString();
    releaseCreate();
    if (id.isEmpty()) {
        qWarning() << "SyncRequestCreatePath: the created path has no folder id";
        onFailed(GeneralError, true);
        return;
    }
    m_syncFolder->updateFolderId(id);
    setStatus(2);
    emit syncRequestComplete(this);
}

void SyncRequestCreatePath::onPathResolveFailed(bool connectionLost, bool driveWriteLocked)
{
    releaseResolve();
    onFailed(connectionLost, driveWriteLocked, false, QString());
}

void SyncRequestCreatePath::onCreatePathFailed(CreatePathRequest* req, bool connectionLost,
                                               bool driveWriteLocked)
{
    Q_UNUSED(req);
    releaseCreate();
    onFailed(connectionLost, driveWriteLocked, false, QString());
}

void SyncRequestCreatePath::abortRequest()
{
    releaseResolve();
    if (createRequest) {
        // Disconnected before abort(), so a failure signal raised by aborting cannot enter
        // onCreatePathFailed() and release the helper in the middle of this call.
        disconnect(createRequest, nullptr, this, nullptr);
        createRequest->abort();
    }
    releaseCreate();
}
