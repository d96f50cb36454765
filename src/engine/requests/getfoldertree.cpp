#include "engine/requests/getfoldertree.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"

#include <QDebug>
#include <QMutexLocker>

GetFolderTree::GetFolderTree(const QString& sysname, const QString& folderId, QObject* parent)
    : QObject(parent),
      rootFolderId(folderId),
      sysname(sysname)
{
}

GetFolderTree::~GetFolderTree()
{
    releaseRequest();
}

void GetFolderTree::execute(QuorvelUnthreaded* apiClient)
{
    client = apiClient;
    connect(client, &QuorvelUnthreaded::foldersXML, this, &GetFolderTree::onFoldersXML);
    connect(client, &QuorvelUnthreaded::folderXMLFailed, this, &GetFolderTree::onFoldersXMLFailed);
    fetch(rootFolderId);
}

void GetFolderTree::fetch(const QString& folderId)
{
    releaseRequest();
    currentFolderId = folderId;
    fetched.insert(folderId);
    request = client->getFolderXML(sysname, folderId, QString());
    watchForDrop();
}

void GetFolderTree::watchForDrop()
{
    if (!request || !request->reply())
        return;
    // A reply that goes away while its request is still the one we wait
    // for was dropped unanswered: the client replaced its network access
    // manager (log-out, someone's failed sign-in). No answer will come.
    const QPointer<QuorvelRequest> watched = request;
    connect(request->reply(), &QObject::destroyed, this, [this, watched]() {
        if (ended || !watched || watched != request)
            return;
        qWarning().noquote() << "RP:FX: the listing of" << ('"' + currentFolderId + '"')
                             << "was dropped";
        end();
        emit foldersXMLFailed(false);
    });
}

bool GetFolderTree::ownRequestAnswered() const
{
    return !request || !client->getRequests().contains(request.data());
}

void GetFolderTree::releaseRequest()
{
    if (!request)
        return;
    if (client && client->getRequests().contains(request.data()))
        client->abortRequest(request.data());
    else
        request->deleteLater();
    request = nullptr;
}

void GetFolderTree::end()
{
    ended = true;
    disconnect(client, nullptr, this, nullptr);
    releaseRequest();
}

void GetFolderTree::onFoldersXML(CloudFolder* folder)
{
    if (ended)
        return;
    if (!folder) {
        // An answer without a folder only ends this tree when it was ours.
        if (!ownRequestAnswered())
            return;
        end();
        emit foldersXMLFailed(false);
        return;
    }
    if (folder->id() != currentFolderId) {
        // Someone else's answer, or ours naming another folder than asked.
        if (!ownRequestAnswered())
            return;
        qWarning() << "RP:FX: asked for" << currentFolderId << "and got" << folder->id();
        end();
        emit foldersXMLFailed(false);
        return;
    }

    {
        QMutexLocker locker(CloudFolderCache::mutex());
        collectLinkFolders(folder);
    }
    if (pending.isEmpty()) {
        end();
        emit folderTree(this);
        return;
    }
    if (fetched.size() >= fetchLimit) {
        qWarning() << "RP:FX: the folder tree of" << sysname << "needs more than" << fetchLimit
                   << "listings; stopped";
        end();
        emit foldersXMLFailed(false);
        return;
    }
    fetch(pending.takeFirst());
}

void GetFolderTree::collectLinkFolders(CloudFolder* folder)
{
    for (int i = 0; i < folder->childFolderCount(); ++i) {
        CloudFolder* child = folder->childFolderAt(i);
        // A link seen in an earlier tree is not fetched again: links that
        // lead back into fetched trees would otherwise never end.
        if (child->isLink() && !fetched.contains(child->id()) && !pending.contains(child->id()))
            pending.append(child->id());
        collectLinkFolders(child);
    }
}

void GetFolderTree::onFoldersXMLFailed(bool internetConnectionLost)
{
    // Another caller's failed listing on the same client is not ours.
    if (ended || !ownRequestAnswered())
        return;
    if (!internetConnectionLost)
        qWarning().noquote() << "RP:FX:IC:" << false << "DID: " << ('"' + sysname + '"')
                             << "FID:" << ('"' + rootFolderId + '"');
    end();
    emit foldersXMLFailed(internetConnectionLost);
}
