#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "api/throttleddevice.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

// Both upload bodies, sent by Qt's access manager as the transfer managers
// send them, must travel on a low-delay connection: without it the body
// waits for the server's delayed acknowledgement of the request's head.
// The server below looks, when the body arrives, at the client's end of
// that very connection in this process's descriptor table.

namespace {

// The TCP_NODELAY flag of this process's socket bound to the local port;
// -1 when there is no such socket.
int noDelayOfLocalPort(quint16 port)
{
    DIR* listing = opendir("/proc/self/fd");
    if (!listing)
        return -1;
    int found = -1;
    while (const struct dirent* entry = readdir(listing)) {
        const int fd = std::atoi(entry->d_name);
        struct sockaddr_in6 address;
        socklen_t length = sizeof address;
        if (fd <= 2 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        const sa_family_t family = address.sin6_family;
        const quint16 local = family == AF_INET
                ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                : family == AF_INET6 ? ntohs(address.sin6_port) : 0;
        struct sockaddr_in6 peer;
        socklen_t peerLength = sizeof peer;
        if (local != port || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        int value = 0;
        socklen_t valueLength = sizeof value;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &valueLength) == 0)
            found = value != 0 ? 1 : 0;
    }
    closedir(listing);
    return found;
}

// Answers every request with 200 once its body is in, noting whether the
// client's end had low delay when the first body bytes arrived.
class BodyServer : public QTcpServer
{
public:
    QList<int> noDelayAtBody;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto buffer = std::make_shared<QByteArray>();
        auto expected = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, expected]() {
            *buffer += socket->readAll();
            const int headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            if (*expected < 0) {
                const QByteArray head = buffer->left(headEnd).toLower();
                const int at = head.indexOf("content-length:");
                if (at < 0)
                    return;
                const int lineEnd = head.indexOf("\r\n", at);
                *expected = head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
            }
            if (buffer->size() > headEnd + 4 && noDelayAtBody.size() < requestsSeen + 1) {
                noDelayAtBody.append(noDelayOfLocalPort(socket->peerPort()));
            }
            if (buffer->size() - headEnd - 4 < *expected)
                return;
            ++requestsSeen;
            buffer->clear();
            *expected = -1;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        });
    }

private:
    int requestsSeen = 0;
};

} // namespace

class TestLowDelay : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    bool post(QNetworkAccessManager& manager, const QUrl& url, QIODevice* body, qint64 length)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, length);
        QNetworkReply* reply = manager.post(request, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        const bool ok = done.wait(10000) && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }

private slots:
    void uploadBodiesTravelWithLowDelay_data()
    {
        QTest::addColumn<bool>("segment");
        QTest::addColumn<int>("size");
        QTest::newRow("small file, multipart") << false << 3000;
        QTest::newRow("segment of a segmented upload") << true << 1048576;
    }

    void uploadBodiesTravelWithLowDelay()
    {
        QFETCH(bool, segment);
        QFETCH(int, size);
        BodyServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort()));
        QNetworkAccessManager manager;
        QByteArray content(size, 'q');
        // Two requests in a row: a fresh connection, then (multipart) one
        // that may be reused.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QIODevice> body;
            if (segment) {
                auto* device = new DataThrottledDevice(nullptr, content.data(), 0, content.size(), 0,
                                                       content.size(), "u", QByteArray(), 1, 1);
                device->setSpeedLimit(0, true);
                body.reset(device);
                QVERIFY(body->open(QIODevice::ReadOnly));
            } else {
                const QString path = dir.filePath(QStringLiteral("small.bin"));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
                file.close();
                auto* device = new ThrottledDevice(path, QStringLiteral("small.bin"));
                device->setSpeedLimit(0, true);
                QVERIFY(device->open(QIODevice::ReadOnly));
                device->close();
                body.reset(device);
            }
            QVERIFY(post(manager, url, body.get(), body->size()));
        }
        QCOMPARE(server.noDelayAtBody, QList<int>({ 1, 1 }));
    }

    // The API client's requests carry their bodies whole (SOAP queries,
    // folder creations): no upload body ever sets low delay on its
    // connection, and a first sync's folder creations waited ~40 ms each.
    // Once an answer came on a connection, the next request's body
    // travels on it with low delay.
    void apiRequestsAfterAnAnswerTravelWithLowDelay()
    {
        BodyServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QuorvelUnthreaded client;
        client.setHost(QStringLiteral("http://127.0.0.1:%1/v1/").arg(server.serverPort()));
        for (int round = 0; round < 3; ++round) {
            QPointer<QuorvelRequest> request = client.queryFolderByTitle(
                QStringLiteral("folder-1"), QStringLiteral("a.txt"), 0, 10, QStringLiteral("queryFolder"));
            QVERIFY(request);
            // Answered and handled (the client frees the request then).
            QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 10000);
        }
        QCOMPARE(server.noDelayAtBody.size(), 3);
        QCOMPARE(server.noDelayAtBody.mid(1), QList<int>({ 1, 1 }));
    }
};

QTEST_GUILESS_MAIN(TestLowDelay)
#include "tst_lowdelay.moc"
