// The emulator program as the soaks, the benchmarks and a user run it:
// stopped and started again on the ports it had, it takes them at once,
// however many connections the stop ended; each account it makes has a
// display name of its own.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QByteArray kAlive = "GET /v1/alive HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The port of a "base=" or "web=" line of the program's address file.
quint16 portOf(const QByteArray& info, const QByteArray& key)
{
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith(key + '='))
            return quint16(QUrl(QString::fromUtf8(line.mid(key.size() + 1))).port());
    }
    return 0;
}

// Sockets of this machine on the port, in TIME_WAIT: the kernel's table of
// IPv4 connections, the port in hexadecimal and the state 06.
int timeWaitsOn(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "06")
            ++count;
    }
    return count;
}

} // namespace

class TestEmulatorProgram : public QObject
{
    Q_OBJECT

private slots:
    void takesItsPortsAgainRightAfterAStop();
    void eachAccountHasItsOwnName();

private:
    // Starts the program on the ports (0: any); false when it did not
    // listen, with what it said in `why`.
    bool start(quint16 apiPort, quint16 webPort, QString* why, const QStringList& more = {});
    // A connection to the port that asked whether the service is alive and
    // was answered, kept open; TLS for the API's port.
    std::unique_ptr<QTcpSocket> answered(quint16 port, bool secure);
    // Connections the stop will end: answered and kept alive, in the middle
    // of a request, and silent, on both ports.
    bool openConnections(quint16 apiPort, quint16 webPort);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_program;
    std::vector<std::unique_ptr<QTcpSocket>> m_connections;
};

bool TestEmulatorProgram::start(quint16 apiPort, quint16 webPort, QString* why, const QStringList& more)
{
    const QString info = m_folder.filePath(QStringLiteral("info"));
    QFile::remove(info);
    m_program.reset(new QProcess);
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments{ QStringLiteral("--data"), m_folder.filePath(QStringLiteral("data")),
                                 QStringLiteral("--port"), QString::number(apiPort), QStringLiteral("--web-port"),
                                 QString::number(webPort), QStringLiteral("--info-out"), info };
    m_program->start(QStringLiteral(QUORVEL_EMULATOR_PROGRAM), arguments + more);
    // The address file is written once both ports listen; a program that
    // cannot listen ends.
    const bool listening = QTest::qWaitFor(
        [&]() { return QFile::exists(info) || m_program->state() == QProcess::NotRunning; }, 30000)
        && QFile::exists(info);
    if (!listening)
        *why = QString::fromUtf8(m_program->readAll());
    return listening;
}

std::unique_ptr<QTcpSocket> TestEmulatorProgram::answered(quint16 port, bool secure)
{
    std::unique_ptr<QTcpSocket> socket;
    if (secure) {
        auto* tls = new QSslSocket;
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        socket.reset(tls);
        if (!tls->waitForEncrypted(10000))
            return nullptr;
    } else {
        socket.reset(new QTcpSocket);
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket->waitForConnected(10000))
            return nullptr;
    }
    socket->write(kAlive);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains("\r\n\r\n") && clock.elapsed() < 10000) {
        socket->waitForReadyRead(1000);
        answer += socket->readAll();
    }
    if (!answer.startsWith("HTTP/1.1 200"))
        return nullptr;
    return socket;
}

bool TestEmulatorProgram::openConnections(quint16 apiPort, quint16 webPort)
{
    for (const quint16 port : { apiPort, webPort }) {
        const bool secure = port == apiPort;
        std::unique_ptr<QTcpSocket> kept = answered(port, secure);
        std::unique_ptr<QTcpSocket> halfAsked = answered(port, secure);
        if (!kept || !halfAsked)
            return false;
        halfAsked->write("GET /v1/alive HTTP/1.1\r\nHost: 1");
        halfAsked->flush();
        auto silent = std::make_unique<QTcpSocket>();
        silent->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!silent->waitForConnected(10000))
            return false;
        m_connections.push_back(std::move(kept));
        m_connections.push_back(std::move(halfAsked));
        m_connections.push_back(std::move(silent));
    }
    return true;
}

void TestEmulatorProgram::takesItsPortsAgainRightAfterAStop()
{
    QVERIFY(m_folder.isValid());
    QString why;
    // The first start takes any free ports, as the soaks' and a user's do.
    QVERIFY2(start(0, 0, &why), qPrintable(why));
    QFile info(m_folder.filePath(QStringLiteral("info")));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray addresses = info.readAll();
    const quint16 apiPort = portOf(addresses, "base");
    const quint16 webPort = portOf(addresses, "web");
    QVERIFY(apiPort && webPort);

    for (int restart = 1; restart <= 20; ++restart) {
        QVERIFY2(openConnections(apiPort, webPort), qPrintable(QStringLiteral("restart %1").arg(restart)));
        m_program->terminate();
        QVERIFY(m_program->waitForFinished(30000));
        // The stop ended every connection from the service's side; closed
        // here too, the service's ends stay in TIME_WAIT.
        for (const auto& connection : m_connections) {
            if (connection->state() != QAbstractSocket::UnconnectedState)
                connection->waitForDisconnected(5000);
            QCOMPARE(connection->state(), QAbstractSocket::UnconnectedState);
        }
        m_connections.clear();

        // Started again at once: the connections the stop ended are still
        // in TIME_WAIT on the ports when the new program takes them.
        QVERIFY2(start(apiPort, webPort, &why), qPrintable(QStringLiteral("restart %1: %2").arg(restart).arg(why)));
        QVERIFY2(timeWaitsOn(apiPort) > 0 && timeWaitsOn(webPort) > 0,
                 qPrintable(QStringLiteral("restart %1: no connection of the stop in TIME_WAIT").arg(restart)));
        QVERIFY(answered(apiPort, true));
        QVERIFY(answered(webPort, false));
    }
    m_program->terminate();
    QVERIFY(m_program->waitForFinished(30000));
}

// An invitation names the account that shares by its display name: the
// demo account is "Demo User", and every other account a name of its own
// (each was "Demo User", so robin's invitations read "Demo User has shared").
void TestEmulatorProgram::eachAccountHasItsOwnName()
{
    QVERIFY(m_folder.isValid());
    QString why;
    QVERIFY2(start(0, 0, &why, { QStringLiteral("--account"), QStringLiteral("demo:words"), QStringLiteral("--account"),
                                 QStringLiteral("Robin:other words") }),
             qPrintable(why));
    m_program->terminate();
    QVERIFY(m_program->waitForFinished(30000));
    // The accounts as the program keeps them in its data folder.
    QFile state(m_folder.filePath(QStringLiteral("data/state.json")));
    QVERIFY(state.open(QIODevice::ReadOnly));
    QMap<QString, QString> names;
    for (const QJsonValue& account : QJsonDocument::fromJson(state.readAll()).object().value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = account.toObject();
        names.insert(o.value(QStringLiteral("userName")).toString(),
                     o.value(QStringLiteral("firstName")).toString() + QLatin1Char(' ')
                         + o.value(QStringLiteral("lastName")).toString());
    }
    QCOMPARE(names.value(QStringLiteral("demo")), QStringLiteral("Demo User"));
    QCOMPARE(names.value(QStringLiteral("robin")), QStringLiteral("Robin Account"));
}

QTEST_MAIN(TestEmulatorProgram)
#include "tst_emulatorprogram.moc"
