/*
 * Runs one list fetch at a time against a client shared with other users of its signals.
 * getFavorites connects to the client, sends the request and starts the timer; an answer, a
 * failure or the time-out then goes through finish, which drops the connections and the request
 * before the result is emitted.
 */
#include "gui/tabs/favoriterequest.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"

#include <QDebug>

FavoriteRequest::FavoriteRequest(QuorvelUnthreaded* client, QObject* parent)
    : QObject(parent)
    , client(client)
{
    // The name has to match the signal's parameter type as written, so that queued connections can
    // carry the list.
    qRegisterMetaType<QList<Utility::Favorite>>("QList<Utility::Favorite>");
    timer.setSingleShot(true);
    timer.setInterval(DefaultTimeoutMs);
    connect(&timer, &QTimer::timeout, this, &FavoriteRequest::onTimeout);
}

FavoriteRequest::~FavoriteRequest() = default;

void FavoriteRequest::setTimeout(int milliseconds)
{
    // On a running timer this starts the count again with the new interval.
    timer.setInterval(milliseconds);
}

bool FavoriteRequest::isWaiting() const
{
    return waiting;
}

void FavoriteRequest::getFavorites()
{
    if (waiting || !client)
        return;
    connect(client, qOverload<QDomElement, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites),
            this, &FavoriteRequest::onGetFavorites, Qt::UniqueConnection);
    connect(client, &QuorvelUnthreaded::favoriteListFailed, this,
            &FavoriteRequest::onGetFavoritesFailed, Qt::UniqueConnection);
    request = client->getFavorites(QString());
    waiting = true;
    timer.start();
}

bool FavoriteRequest::finish()
{
    if (!waiting)
        return false;
    waiting = false;
    timer.stop();
    disconnect(client, nullptr, this, nullptr);
    request.clear();
    return true;
}

void FavoriteRequest::onGetFavorites(QDomElement root, QuorvelRequest* answered)
{
    // The client frees the request once its answer is delivered.
    if (!waiting || !request || answered != request)
        return;
    // Ending the fetch before emitting lets a receiver call getFavorites again from its slot.
    finish();
    emit getFavoritesDone(favoritesFromXml(root));
}

void FavoriteRequest::onGetFavoritesFailed(bool internetConnectionLost, bool other,
                                           bool authenticationFailure, QuorvelRequest* answered)
{
    Q_UNUSED(internetConnectionLost);
    Q_UNUSED(other);
    Q_UNUSED(authenticationFailure);
    if (!waiting || !request || answered != request)
        return;
    finish();
    emit getFavoritesFail();
}

void FavoriteRequest::onTimeout()
{
    if (!waiting)
        return;
    qDebug() << "FavoriteRequest::onTimeout->no answer to the favourites list";
    // Copied because finish clears the member. finish runs before the abort, so a failure the
    // client reports for it no longer reaches this object and only one signal goes out.
    QPointer<QuorvelRequest> unanswered = request;
    finish();
    if (unanswered)
        unanswered->abortRequest();
    emit getFavoritesFail();
}

QList<Utility::Favorite> FavoriteRequest::favoritesFromXml(const QDomElement& root)
{
    QList<Utility::Favorite> favorites;
    // Searches below root only; without a match the list is empty.
    const QDomNodeList elements = root.elementsByTagName(QStringLiteral("favorite"));
    for (int i = 0; i < elements.size(); ++i)
        favorites.append(Utility::favoriteFromXml(elements.at(i).toElement()));
    return favorites;
}
