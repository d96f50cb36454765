/*
 * Passes a text message between programs over a local TCP connection. The sender stores it with
 * setMessage, then sendMessage connects, and the socket's connected signal triggers the write. On
 * the listening side each accepted connection gets its own reader, whose signal is relayed through
 * the communicator's messageReceived.
 */
#include "foundation/utils/applicationcommunicator.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

static const qint64 kMessageBufferSize = 1024;

ApplicationCommunicator::ApplicationCommunicator(bool listen, QObject *parent, quint16 port)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_socket(new QTcpSocket(this))
    , m_port(port)
{
    m_message.clear();
    if (listen) {
        connect(m_server, &QTcpServer::newConnection, this, &ApplicationCommunicator::acceptConnection);
        // Only programs on this computer may talk to the client.
        m_server->listen(QHostAddress::LocalHost, m_port);
    }
    connect(m_socket, &QTcpSocket::connected, this, &ApplicationCommunicator::startTransfer);
}

ApplicationCommunicator::~ApplicationCommunicator()
{
    m_server->close();
    m_socket->close();
}

void ApplicationCommunicator::setMessage(const QString &message)
{
    m_message = message;
}

void ApplicationCommunicator::sendMessage()
{
    if (m_message.isEmpty())
        return;
    // Returns before the connection stands. startTransfer reads m_message only once connected, so
    // a setMessage in between changes what is sent.
    m_socket->connectToHost(QStringLiteral("127.0.0.1"), m_port, QIODevice::ReadWrite);
}

void ApplicationCommunicator::startTransfer()
{
    QByteArray bytes = m_message.toUtf8();
    bytes.append('\0');
    m_socket->write(bytes);
}

void ApplicationCommunicator::acceptConnection()
{
    QTcpSocket *connection = m_server->nextPendingConnection();
    if (!connection)
        return;
    // Has no parent: the reader frees itself and the socket at the end of startRead.
    auto *reader = new CommunicatorObject(connection);
    connect(reader, &CommunicatorObject::messageReceived, this,
            &ApplicationCommunicator::onMessageReceived);
}

void ApplicationCommunicator::onMessageReceived(QString s)
{
    emit messageReceived(s);
}

CommunicatorObject::CommunicatorObject(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    connect(m_socket, &QTcpSocket::readyRead, this, &CommunicatorObject::startRead);
}

void CommunicatorObject::startRead()
{
    // One message per connection: later bytes are not read.
    disconnect(m_socket, &QTcpSocket::readyRead, this, &CommunicatorObject::startRead);
    char buffer[kMessageBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const qint64 read = m_socket->read(buffer, kMessageBufferSize);
    // The text stops at the first zero byte: "hi" plus its zero gives read 3 and length 2. With no
    // zero, end is null and all bytes read count; a failed or empty read gives length 0, so an
    // empty message is emitted.
    const char *end = read > 0 ? static_cast<const char *>(std::memchr(buffer, 0, size_t(read))) : buffer;
    const int length = end ? int(end - buffer) : int(read);
    emit messageReceived(QString::fromUtf8(buffer, length));
    m_socket->close();
    // The server keeps the closed connection until it is freed otherwise.
    m_socket->deleteLater();
    deleteLater();
}
