// Answer handlers and change-channel entry points whose operations are not
// built yet. Each one only reports that the answer went unread; the file
// shrinks as the operations arrive, each in a source file of its own, and
// goes away with the last of them.

#include "network/quorvelunthreaded.h"

#include "network/quorvelrequest.h"

#include <QDebug>

namespace {

void answerNotRead(const char* handler, QuorvelRequest* request)
{
    qWarning() << "QuorvelUnthreaded: no reader yet for the answer of"
               << request->actionName() << "in" << handler;
}

} // namespace

void QuorvelUnthreaded::handleCreatePortsResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleCreatePortsResponse", request);
}

void QuorvelUnthreaded::handleSendPortURIResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleSendPortURIResponse", request);
}

void QuorvelUnthreaded::createPorts()
{
    createPorts(driveId, libraryDriveId, userId);
}

void QuorvelUnthreaded::createPorts(const QString&, const QString&, const QString&)
{
    qWarning() << "QuorvelUnthreaded: the change channel is not available yet";
}

void QuorvelUnthreaded::onRemoteWatcherTimeout()
{
    qWarning() << "QuorvelUnthreaded: the change channel is not available yet";
}
