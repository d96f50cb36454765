#ifndef POLLTHREAD_H
#define POLLTHREAD_H

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Checks at a fixed interval whether the service's web site answers and
// reports only changes. A plain object that the main window moves to a
// thread of its own and reaches through queued connections. It has its own
// network access manager: no client headers, no credentials.
class PollThread : public QObject
{
    Q_OBJECT

public:
    explicit PollThread(QObject* parent = nullptr);

    // Web site host ("host" or "host:port") that answers "/v1/alive" over
    // plain HTTP; the public web site by default. Read by StartPoll.
    void setHost(const QString& host);
    // The whole address checked, for a site that is not reached by plain
    // HTTP. Read by StartPoll.
    void setUrl(const QUrl& url);

signals:
    void ConnectionDown();
    void ConnectionUp();
    void PollNow();

public slots:
    void StartPoll();
    void NextPoll();
    void finishedSlot(QNetworkReply* reply);
    // Another request failed: the next answered check reports the way back.
    void syncRequestFailed();
    // Time between checks (10000 ms). Called on the poll's thread once it
    // runs; a running poll takes the new time at once.
    void setInterval(int msecs);

private:
    QTimer* pollTimer = nullptr;
    QNetworkAccessManager* networkManager = nullptr;
    QUrl pollUrl;
    bool connectionUp = true;
    bool pollPending = false;
    QUrl target;
    int interval = 10000;
};

#endif // POLLTHREAD_H
