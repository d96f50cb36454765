/*
 * Carries a request's data and its failure path: abortWithError() marks the request and its entry,
 * then calls the virtual abortRequest(), which like execute() only logs in this class.
 */
#include "sync/controllers/syncrequest_standin.h"

#include "sync/objects/snapshot.h"

#include <QDebug>

SyncRequest::SyncRequest(int type, QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                         const QString& path, SnapshotEntry* entry, SnapshotEntry* parentEntry,
                         QObject* parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_entry(entry)
    , m_parentEntry(parentEntry)
    , m_syncFolder(syncFolder)
    , m_path(path)
    , m_type(type)
{
    if (m_entry)
        m_entry->setState(1);
}

SyncRequest::~SyncRequest()
{
    // Deleting a request also schedules its successor, so detach one that must live on with
    // setNextRequest(nullptr).
    if (m_nextRequest)
        m_nextRequest->deleteLater();
}

void SyncRequest::setNextRequest(SyncRequest* next)
{
    m_nextRequest = next;
}

void SyncRequest::abortWithError(int error)
{
    m_status = 3;
    if (m_entry)
        m_entry->setState(3);
    // With NoError the request stops quietly: status and entry state still become 3, but
    // syncRequestFailed is not emitted.
    if (error != NoError) {
        m_errorCode = error;
        abortRequest();
        emit syncRequestFailed(this);
        return;
    }
    abortRequest();
}

bool SyncRequest::execute()
{
    qDebug() << "Wrong execute!";
    return false;
}

void SyncRequest::abortRequest()
{
    qDebug() << "Wrong abortRequest!";
}
