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

void QuorvelUnthreaded::handleUploadResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleUploadResponse", request);
}

void QuorvelUnthreaded::handleUploadToFavoriteResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleUploadToFavoriteResponse", request);
}

void QuorvelUnthreaded::handleRenameDocumentResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleRenameDocumentResponse", request);
}

void QuorvelUnthreaded::handleGetStreamsResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleGetStreamsResponse", request);
}

void QuorvelUnthreaded::handleGetFavoritesResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleGetFavoritesResponse", request);
}

void QuorvelUnthreaded::handleGetFavItemResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleGetFavItemResponse", request);
}

void QuorvelUnthreaded::handleUpdateFavoritePasswordResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleUpdateFavoritePasswordResponse", request);
}

void QuorvelUnthreaded::handleLifeStreamResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleLifeStreamResponse", request);
}

void QuorvelUnthreaded::handleFollowWebshareResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleFollowWebshareResponse", request);
}

void QuorvelUnthreaded::handleUnFollowWebshareResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleUnFollowWebshareResponse", request);
}

void QuorvelUnthreaded::handleCreateWebshareResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleCreateWebshareResponse", request);
}

void QuorvelUnthreaded::handleWebshareListResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleWebshareListResponse", request);
}

void QuorvelUnthreaded::handleWebshareInviteResponse(QNetworkReply*, QuorvelRequest* request)
{
    answerNotRead("handleWebshareInviteResponse", request);
}
