// The emulator's HTTP layer under the loads of large transfers: long
// chunked bodies, idle and half-sent connections, running out of
// descriptors.

#include "quorvelemulator.h"
#include "../transfers/spinuntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>


class TestEmulatorTransport : public QObject
{
    Q_OBJECT

    QuorvelEmulator emu;

    QTcpSocket* connectPlain()
    {
        auto* socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, quint16(emu.webSiteUrl().port()));
        if (!socket->waitForConnected(5000)) {
            delete socket;
            return nullptr;
        }
        return socket;
    }

    // A GET of the reachability check on a fresh connection; its status.
    int alive()
    {
        QTcpSocket* socket = connectPlain();
        if (!socket)
            return 0;
        socket->write("GET /v1/alive HTTP/1.1\r\nHost: emulator\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        spinUntil([&]() {
            answer += socket->readAll();
            return answer.contains("\r\n\r\n") || socket->state() != QAbstractSocket::ConnectedState;
        }, 10000);
        answer += socket->readAll();
        delete socket;
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(emu.start());
    }

    // A long chunked body in small chunks is parsed as it arrives: the
    // answer comes in seconds, not in the minutes a parse from the start
    // at every read would take, and the emulator spools it to disk.
    void longChunkedBody()
    {
        QTcpSocket* socket = connectPlain();
        QVERIFY(socket);
        socket->write("POST /v1/alive HTTP/1.1\r\nHost: emulator\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk(4096, 'c');
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        const qint64 total = qint64(200) * 1024 * 1024;
        QElapsedTimer clock;
        clock.start();
        for (qint64 sent = 0; sent < total; sent += chunk.size()) {
            socket->write(framed);
            if (socket->bytesToWrite() > 4 * 1024 * 1024)
                spinUntil([&]() { return socket->bytesToWrite() < 1024 * 1024; }, 60000);
        }
        socket->write("0\r\nX-Trailer: yes\r\n\r\n");
        QByteArray answer;
        QVERIFY(spinUntil([&]() {
            answer += socket->readAll();
            return answer.contains("\r\n\r\n");
        }, 120000));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        // Generous: a linear parse takes a few seconds even on a busy machine.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        delete socket;
    }

    // Connections that say nothing, or stop half-way through a request, are
    // closed after the idle time-out; one that is answered stays usable.
    void idleConnectionsAreClosed()
    {
        emu.setIdleTimeout(300);
        QTcpSocket* silent = connectPlain();
        QTcpSocket* halfSent = connectPlain();
        QVERIFY(silent && halfSent);
        halfSent->write("GET /v1/alive HTTP/1.1\r\nHost: emu");
        QVERIFY(spinUntil([&]() {
            return silent->state() == QAbstractSocket::UnconnectedState
                    && halfSent->state() == QAbstractSocket::UnconnectedState;
        }, 10000));
        delete silent;
        delete halfSent;
        QCOMPARE(alive(), 200);
        emu.setIdleTimeout(60000);
    }

    // Out of descriptors, with idle connections holding them: once the idle
    // ones are closed, the emulator answers again.
    void answersAgainAfterRunningOutOfDescriptors()
    {
        emu.setIdleTimeout(500);
        struct rlimit previous;
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &previous), 0);
        // Count what is open now, then allow a few more.
        int open = 0;
        for (int fd = 0; fd < 4096; ++fd) {
            if (fcntl(fd, F_GETFD) != -1)
                ++open;
        }
        struct rlimit tight = previous;
        tight.rlim_cur = rlim_t(open + 24);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);

        QList<QTcpSocket*> idle;
        for (int i = 0; i < 16; ++i) {
            auto* socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, quint16(emu.webSiteUrl().port()));
            idle.append(socket);
        }
        spinUntil([]() { return false; }, 200);
        // The idle ones go after the time-out; then a request is answered.
        QVERIFY(spinUntil([&]() {
            return std::all_of(idle.begin(), idle.end(), [](QTcpSocket* s) {
                return s->state() == QAbstractSocket::UnconnectedState;
            });
        }, 15000));
        qDeleteAll(idle);
        const int status = alive();
        setrlimit(RLIMIT_NOFILE, &previous);
        emu.setIdleTimeout(60000);
        QCOMPARE(status, 200);
    }
};

QTEST_GUILESS_MAIN(TestEmulatorTransport)
#include "tst_emulatortransport.moc"
