/*
 * Gives up a network reply on which no byte has moved for a set time. watch() hangs two
 * single-shot timers on the reply, the shorter for a waiting notice, the longer for the abort;
 * progress restarts both and the reply's end stops them. The abort leaves a mark on the reply, by
 * which isGivenUp() tells it from other failures.
 */
#include "api/transferstall.h"

#include <QDebug>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// Read by the sync thread's transfers and the window's update download.
std::atomic<int> stallTimeout{TransferStall::kDefaultTimeoutMs};

const char* const kGivenUp = "quorvelGivenUpWithoutAnswer";

} // namespace

namespace TransferStall {

int timeout()
{
    return stallTimeout.load();
}

void setTimeout(int milliseconds)
{
    stallTimeout.store(milliseconds);
}

int waitingNoticeAfter()
{
    return timeout() / 4;
}

void watch(QNetworkReply* reply, const QString& what, QObject* context, std::function<void(bool)> waiting)
{
    if (!reply)
        return;
    // Children of the reply: they go with it, whoever frees it.
    auto* giveUp = new QTimer(reply);
    giveUp->setSingleShot(true);
    // Fixed for this reply here: a later setTimeout() changes only replies watched after it, as
    // restarting keeps the interval.
    giveUp->setInterval(timeout());
    QObject::connect(giveUp, &QTimer::timeout, reply, [reply, what]() {
        qWarning().noquote() << QStringLiteral("TransferStall: no answer for %1 s, the request is given up: %2")
                                    .arg(timeout() / 1000)
                                    .arg(what);
        // Marked before abort(), which may emit finished() before it returns: its slots must
        // already find the mark.
        reply->setProperty(kGivenUp, true);
        reply->abort();
    });
    auto* notice = new QTimer(reply);
    notice->setSingleShot(true);
    notice->setInterval(waitingNoticeAfter());
    // Whether the notice was given and not taken back yet.
    auto noticed = std::make_shared<bool>(false);
    const QPointer<QObject> guard(context);
    // Tells a context never given (always call) from one destroyed since (never call); the guard
    // is null in both cases.
    const bool guarded = context != nullptr;
    auto tell = [guard, guarded, waiting, noticed](bool now) {
        // Progress reports come often, so only a change is passed on: no waiting(false) without a
        // waiting(true) before it.
        if (*noticed == now)
            return;
        *noticed = now;
        if (waiting && (!guarded || guard))
            waiting(now);
    };
    QObject::connect(notice, &QTimer::timeout, reply, [tell]() { tell(true); });
    // Each byte either way starts both clocks again.
    auto moved = [giveUp, notice, tell]() {
        giveUp->start();
        notice->start();
        tell(false);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, giveUp, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, giveUp, moved);
    QObject::connect(reply, &QNetworkReply::finished, giveUp, [giveUp, notice, tell]() {
        giveUp->stop();
        notice->stop();
        tell(false);
    });
    giveUp->start();
    notice->start();
}

bool isGivenUp(const QNetworkReply* reply)
{
    return reply && reply->property(kGivenUp).toBool();
}

QString givenUpText()
{
    return QStringLiteral("No answer in time");
}

} // namespace TransferStall
