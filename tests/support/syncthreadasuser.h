#pragma once
// The client's threads that read and write the user's files (the sync
// thread, and the worker that makes the downloads' staging files) work as
// an ordinary user while a SyncThreadAsOrdinaryUser lives: the permissions
// of the files bite as they do for the users of the program (the tests run
// as the superuser).
#include "filerights.h"

#include "api/download/madestaging.h"

#include <QObject>

#include <memory>

class SyncThreadAsOrdinaryUser
{
public:
    explicit SyncThreadAsOrdinaryUser(QObject* onSyncThread) : m_context(onSyncThread)
    {
        QMetaObject::invokeMethod(
            m_context, [this]() { m_rights.reset(new WithoutFileRightsOverride); },
            Qt::BlockingQueuedConnection);
        MadeStaging::runOnWorker([this]() { m_workerRights.reset(new WithoutFileRightsOverride); });
    }
    ~SyncThreadAsOrdinaryUser()
    {
        MadeStaging::runOnWorker([this]() { m_workerRights.reset(); });
        QMetaObject::invokeMethod(m_context, [this]() { m_rights.reset(); }, Qt::BlockingQueuedConnection);
    }

private:
    QObject* m_context;
    std::unique_ptr<WithoutFileRightsOverride> m_rights;
    std::unique_ptr<WithoutFileRightsOverride> m_workerRights;
};
