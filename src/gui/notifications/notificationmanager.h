#ifndef NOTIFICATIONMANAGER_H
#define NOTIFICATIONMANAGER_H

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

class NotificationRequest;
class QSystemTrayIcon;
class Scheduler;

// The queue of tray balloons. New content in sync folders and followed
// shares waits during a run (requests about the same folder or share merge
// into the waiting one) and is shown one balloon at a time, each for the
// display time, once the window calls sendNextNotification. A click on the
// balloon reports the folder of the changed file.
class NotificationManager : public QObject
{
    Q_OBJECT

public:
    NotificationManager(QSystemTrayIcon* trayIcon, Scheduler* scheduler, QObject* parent = nullptr);
    ~NotificationManager() override;

    void sendNextNotification();

    int displayTime() const { return displayMs; }
    // Shorter in tests; 5000 ms otherwise.
    void setDisplayTime(int msecs) { displayMs = msecs; }
    int queuedCount() const { return queue.size(); }
    NotificationRequest* currentRequest() const { return current; }

signals:
    void notificationClicked(QString openPath);
    // Each balloon as it is put on the tray.
    void balloonShown(QString title, QString message);

public slots:
    void sendNewContentInSf(QString rootId, QString syncFolderPath, QString filePath,
                            QString fileActionStr, bool onScheduledTime = false, bool activate = false);
    void sendNewContentInFav(QString favoriteId, QString favoriteName, QString addingUser,
                             QString fileName, QString fileAction, bool onScheduledTime = false,
                             bool activate = false);
    void sendWebshareInvite(int webShareType, QString webShareId, QString webShareName,
                            QString sharingUserName, QString sharingFirstName,
                            QString sharingLastName, bool activate = false);
    // A folder that is not synced, told at once: it waits for no run.
    void tellProblem(const QString& title, const QString& message);
    void onTimeoutEvent();
    void onNotificationClicked();

protected:
    // Puts the balloon on the tray icon; a test replaces the tray.
    virtual void showBalloon(const QString& title, const QString& message);

private:
    void enqueue(NotificationRequest* request, bool activate);
    bool mergeIntoQueued(NotificationRequest* request);
    void sendNotification(NotificationRequest* request);
    void showNotification();

    QSystemTrayIcon* trayIcon;
    Scheduler* scheduler;
    NotificationRequest* current = nullptr;
    int displayMs = 5000;
    QList<NotificationRequest*> queue;
    QSettings settings;
};

#endif // NOTIFICATIONMANAGER_H
