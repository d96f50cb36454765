/*
 * Shows tray balloons one after another and keeps those still waiting in a queue. The send slots
 * wrap their arguments in a request, which is merged into a waiting one, shown at once or queued.
 * Showing a request starts a timer whose end fetches the next, so one call of sendNextNotification
 * drains the whole queue. The request last shown stays in current, where a click finds its target.
 */
#include "gui/notifications/notificationmanager.h"

#include "gui/notifications/notificationrequest.h"

#include <QDebug>
#include <QSystemTrayIcon>
#include <QTimer>

NotificationManager::NotificationManager(QSystemTrayIcon* trayIcon, Scheduler* scheduler,
                                         QObject* parent)
    : QObject(parent), trayIcon(trayIcon), scheduler(scheduler)
{
    // Without a tray icon there are no clicks to receive, and showNotification returns before
    // drawing anything.
    if (trayIcon)
        connect(trayIcon, &QSystemTrayIcon::messageClicked, this,
                &NotificationManager::onNotificationClicked);
}

// The requests are created without a parent, so they are freed by hand. Merged ones are not in the
// queue; the request that took them in deletes them.
NotificationManager::~NotificationManager()
{
    delete current;
    qDeleteAll(queue);
}

void NotificationManager::sendNewContentInSf(QString rootId, QString syncFolderPath,
                                             QString filePath, QString fileActionStr,
                                             bool onScheduledTime, bool activate)
{
    Q_UNUSED(onScheduledTime)
    qDebug().noquote() << "Notification::sendNewContentInSf->" + filePath + " | " + fileActionStr;
    enqueue(new NotificationRequestNewContentInSF(rootId, syncFolderPath, filePath, fileActionStr),
            activate);
}

void NotificationManager::sendNewContentInFav(QString favoriteId, QString favoriteName,
                                              QString addingUser, QString fileName,
                                              QString fileAction, bool onScheduledTime,
                                              bool activate)
{
    Q_UNUSED(onScheduledTime)
    qDebug().noquote() << "Notification::sendNewContentInFav->" + fileName + " | " + fileAction;
    enqueue(new NotificationRequestNewContentInFav(favoriteId, favoriteName, addingUser, fileName,
                                                   fileAction),
            activate);
}

void NotificationManager::sendWebshareInvite(int webShareType, QString webShareId,
                                             QString webShareName, QString sharingUserName,
                                             QString sharingFirstName, QString sharingLastName,
                                             bool activate)
{
    qDebug().noquote() << "Notification::sendNewContentInFav->" + webShareName + " | " + sharingUserName;
    enqueue(new NotificationRequestWsInvite(webShareType, webShareId, webShareName, sharingUserName,
                                            sharingFirstName, sharingLastName),
            activate);
}

void NotificationManager::enqueue(NotificationRequest* request, bool activate)
{
    // After a successful merge the waiting request owns this one, so it must be neither queued nor
    // shown as well.
    if (mergeIntoQueued(request))
        return;
    if (activate)
        sendNotification(request);
    else
        queue.append(request);
}

// Searches only the waiting requests, not the one on display, so a change arriving while its
// folder's balloon is up gets a balloon of its own later. The type is compared before the key,
// because keys of different kinds may coincide.
bool NotificationManager::mergeIntoQueued(NotificationRequest* request)
{
    for (NotificationRequest* waiting : qAsConst(queue)) {
        if (waiting->type() != request->type())
            continue;
        if (waiting->key() == request->key())
            return waiting->merge(request);
    }
    return false;
}

void NotificationManager::sendNotification(NotificationRequest* request)
{
    // The previous request is freed only when its successor arrives, not when its time is up, so a
    // late click still has a target. A pointer taken from currentRequest() is invalid from here
    // on.
    delete current;
    current = request;
    showNotification();
    // Started even when the balloon was held back by the option, so the queue keeps moving. With
    // three waiting requests and 5000 ms they come up at 0, 5 and 10 seconds; at 15 seconds the
    // queue is empty and the chain ends.
    QTimer::singleShot(displayMs, this, &NotificationManager::onTimeoutEvent);
}

void NotificationManager::showNotification()
{
    if (!current || !trayIcon)
        return;
    // Read at every showing, so a change in the options applies at once.
    if (settings.value(QStringLiteral("balloonHidden"), false).toBool())
        return;
    qDebug().noquote() << "Notification::showNotification->\"" + current->title() + "\"";
    current->buildMessage();
    showBalloon(current->title(), current->message());
}

// Goes past the queue, the timer and the balloonHidden option, and leaves current as it is.
void NotificationManager::tellProblem(const QString& title, const QString& message)
{
    showBalloon(title, message);
}

void NotificationManager::showBalloon(const QString& title, const QString& message)
{
    emit balloonShown(title.trimmed(), message.trimmed());
    // The request texts end in a line break; on the screen it would only
    // add an empty line under the title.
    trayIcon->showMessage(title.trimmed(), message.trimmed(), QSystemTrayIcon::Information, 5000);
}

void NotificationManager::sendNextNotification()
{
    if (queue.isEmpty()) {
        qDebug() << "Notification::sendNextNotification->No More Notifications";
        return;
    }
    NotificationRequest* next = queue.takeFirst();
    qDebug().noquote() << "Notification::sendNextNotification->\"" + next->title() + "\"";
    sendNotification(next);
}

void NotificationManager::onTimeoutEvent()
{
    sendNextNotification();
}

void NotificationManager::onNotificationClicked()
{
    if (!current)
        return;
    // Marked before the signal goes out, so a receiver that looks at currentRequest() already sees
    // the click.
    current->setClicked(true);
    emit notificationClicked(current->target());
}
