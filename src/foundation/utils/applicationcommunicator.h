#ifndef APPLICATIONCOMMUNICATOR_H
#define APPLICATIONCOMMUNICATOR_H

#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A local channel between running copies of the client: one text message per
// connection, written as UTF-8 with a terminating zero byte. The listening
// side accepts connections from this computer only.
class ApplicationCommunicator : public QObject
{
    Q_OBJECT

public:
    static const quint16 defaultPort = 8888;

    explicit ApplicationCommunicator(bool listen, QObject *parent = nullptr,
                                     quint16 port = defaultPort);
    ~ApplicationCommunicator() override;

    void setMessage(const QString &message);

signals:
    void messageReceived(QString message);

public slots:
    void sendMessage();
    void acceptConnection();
    void onMessageReceived(QString s);
    void startTransfer();

private:
    QTcpServer *m_server;
    QTcpSocket *m_socket;
    QString m_message;
    QString m_unusedText;
    QStringList m_unusedList;
    quint16 m_port;
};

// Reads the one message of an accepted connection, then closes it and goes.
class CommunicatorObject : public QObject
{
    Q_OBJECT

public:
    explicit CommunicatorObject(QTcpSocket *socket, QObject *parent = nullptr);

signals:
    void messageReceived(QString m);

public slots:
    void startRead();

private:
    QTcpSocket *m_socket;
};

#endif // APPLICATIONCOMMUNICATOR_H
