#ifndef SYNCREQUESTCREATEPATH_H
#define SYNCREQUESTCREATEPATH_H

#include "engine/requests/syncrequest.h"

class CloudPath;
class CreatePathRequest;
class ResolvePathRequest;

// Makes sure the sync folder's own cloud path exists: resolves it, creates
// its missing levels and stores the deepest folder's id as the folder's
// root id. It has no path and no entries, and runs no follow-up.
class SyncRequestCreatePath : public SyncRequest
{
    Q_OBJECT

public:
    SyncRequestCreatePath(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                          QObject* parent = nullptr);
    ~SyncRequestCreatePath() override;

public slots:
    bool execute() override;
    void abortRequest() override;
    void onPathResolved(CloudPath* path);
    void onPathResolveFailed(bool connectionLost, bool driveWriteLocked);
    void onCreatePath(CreatePathRequest* req);
    void onCreatePathFailed(CreatePathRequest* req, bool connectionLost, bool driveWriteLocked);

private:
    void releaseResolve();
    void releaseCreate();

    ResolvePathRequest* resolveRequest = nullptr;
    CreatePathRequest* createRequest = nullptr;
};

#endif // SYNCREQUESTCREATEPATH_H
