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

    // Web site host ("host" or "host:port") that answers "/v1/alive";
    // the public web site by default. Read by StartPoll.
    void setHost(const QString& host);
    // Time between checks (10000 ms); read by StartPoll.
    void setInterval(int msecs);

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

private:
    QTimer* pollTimer = nullptr;
    QNetworkAccessManager* networkManager = nullptr;
    QUrl pollUrl;
    bool connectionUp = true;
    bool pollPending = false;
    QString host;
    int interval = 10000;
};

#endif // POLLTHREAD_H
