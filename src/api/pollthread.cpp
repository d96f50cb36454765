/*
 * Sends a GET on each timer tick unless the last one is still unanswered, and signals up or down
 * only when the outcome differs from connectionUp. StartPoll() must run before NextPoll(), since
 * it creates the timer and the access manager.
 */
#include "api/pollthread.h"

#include "foundation/utils/constants.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

PollThread::PollThread(QObject* parent)
    : QObject(parent)
{
    setHost(QV_WEB_SITE_HOST);
}

void PollThread::setHost(const QString& value)
{
    setUrl(QUrl(QStringLiteral("http://") + value + QStringLiteral("/v1/alive")));
}

void PollThread::setUrl(const QUrl& url) { target = url; }

void PollThread::setInterval(int msecs)
{
    interval = msecs;
    // Restarting an active timer puts the next check a full new interval away; otherwise
    // StartPoll() picks the value up.
    if (pollTimer && pollTimer->isActive())
        pollTimer->start(interval);
}

void PollThread::StartPoll()
{
    qDebug() << "Init Alive Poll";
    connectionUp = true;
    pollPending = false;
    pollUrl = target;

    // Created here rather than in the constructor, so that they belong to the thread the poll runs
    // on; a second start reuses them.
    if (!networkManager) {
        networkManager = new QNetworkAccessManager(this);
        connect(networkManager, &QNetworkAccessManager::finished, this, &PollThread::finishedSlot);
    }
    if (!pollTimer) {
        pollTimer = new QTimer(this);
        connect(pollTimer, &QTimer::timeout, this, &PollThread::NextPoll);
    }
    pollTimer->start(interval);
}

void PollThread::NextPoll()
{
    if (!pollPending) {
        emit PollNow();
        pollPending = true;
        networkManager->get(QNetworkRequest(pollUrl));
        return;
    }
    // Still no answer since the last tick: as good as down.
    if (connectionUp) {
        connectionUp = false;
        emit ConnectionDown();
    }
}

void PollThread::finishedSlot(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Only 200 counts: a 204, a redirect or no status at all means down.
    const bool reachable = status.isValid() && status.toInt() == 200;
    if (reachable) {
        if (!connectionUp) {
            connectionUp = true;
            emit ConnectionUp();
        }
    } else if (connectionUp) {
        connectionUp = false;
        emit ConnectionDown();
    }
    pollPending = false;
    reply->deleteLater();
}

void PollThread::syncRequestFailed()
{
    // No ConnectionDown is emitted here.
    connectionUp = false;
}
