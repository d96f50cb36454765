// The emulator itself: construction, start and stop, its addresses and its
// certificate authority.
#include "quorvelemulator_parts.h"

#include <QElapsedTimer>

using namespace EmulatorParts;

QuorvelEmulator::QuorvelEmulator(QObject* parent)
    : QObject(parent), d(new Private)
{
    d->auth.reset(new DigestAuthenticator(realm()));
    d->saveTimer.setSingleShot(true);
    d->saveTimer.setInterval(200);
    connect(&d->saveTimer, &QTimer::timeout, this, [this] {
        QElapsedTimer took;
        took.start();
        if (!d->model.save())
            qWarning("QuorvelEmulator: could not save the state");
        // The whole state is written each time, which takes longer the more
        // the service holds: the next save waits twenty times as long as
        // this one took, so saving never takes more than about a twentieth
        // of the time, with 50 documents or with 50,000.
        d->saveTimer.setInterval(int(qBound<qint64>(200, 20 * took.elapsed(), 60000)));
    });
    d->deliverTimer.setSingleShot(true);
    d->deliverTimer.setInterval(0);
    connect(&d->deliverTimer, &QTimer::timeout, this, &QuorvelEmulator::deliverChanges);
}

QuorvelEmulator::~QuorvelEmulator()
{
    stop();
}

QString QuorvelEmulator::realm()
{
    // The client's password digest is computed with the same text.
    return QV_DIGEST_REALM;
}

QString QuorvelEmulator::digestHa1(const QString& userName, const QString& password)
{
    return QString::fromLatin1(DigestAuthenticator::md5Hex((userName + QLatin1Char(':') + realm()
                                                            + QLatin1Char(':') + password).toUtf8()));
}

bool QuorvelEmulator::start(const QString& dataFolder, quint16 apiPort, quint16 webPort, const QHostAddress& address)
{
    stop();
    QString folder = dataFolder;
    if (folder.isEmpty()) {
        d->tempDir.reset(new QTemporaryDir);
        if (!d->tempDir->isValid())
            return false;
        folder = d->tempDir->path();
    }
    if (!d->model.open(folder)) {
        qWarning() << "QuorvelEmulator: cannot use the data folder" << folder;
        return false;
    }
    // Kept with the data: clients that trust this CA keep trusting the
    // emulator when it is started again on the same folder.
    d->certs = TestCertificates::loadOrGenerate(QDir(d->model.dataFolder()).filePath(QStringLiteral("tls")));
    if (!d->certs.isValid())
        return false;
    auto handler = [this](HttpConnection* c, const HttpRequest& r) { handle(c, r); };
    d->api = new HttpListener(handler, this);
    d->api->setTls(d->certs.serverCertificate, d->certs.serverKey);
    d->web = new HttpListener(handler, this);
    for (HttpListener* listener : { d->api, d->web }) {
        listener->setIdleTimeout(d->idleTimeout);
        listener->setSpoolFolder(d->model.dataFolder());
    }
    d->address = address;
    // QTcpServer binds with SO_REUSEADDR on Linux: started again on the
    // ports of a run that just ended, the emulator takes them although the
    // connections that run ended are still in TIME_WAIT.
    if (!d->api->listen(address, apiPort) || !d->web->listen(address, webPort)) {
        qWarning() << "QuorvelEmulator: cannot listen on" << address.toString() << "port" << apiPort << "and"
                   << webPort << ":" << d->api->errorString() << d->web->errorString();
        stop();
        return false;
    }
    return true;
}

void QuorvelEmulator::stop()
{
    if (d->saveTimer.isActive()) {
        d->saveTimer.stop();
        d->model.save();
    }
    delete d->api;
    d->api = nullptr;
    delete d->web;
    d->web = nullptr;
}

bool QuorvelEmulator::isRunning() const
{
    return d->api && d->api->isListening();
}

static QString hostText(const QHostAddress& a)
{
    if (a == QHostAddress::LocalHost || a == QHostAddress::Any || a == QHostAddress::AnyIPv4)
        return QStringLiteral("127.0.0.1");
    if (a.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + a.toString() + QLatin1Char(']');
    return a.toString();
}

QUrl QuorvelEmulator::baseUrl() const
{
    if (!d->api)
        return QUrl();
    return QUrl(QStringLiteral("https://%1:%2/v1/").arg(hostText(d->address)).arg(d->api->serverPort()));
}

QUrl QuorvelEmulator::webSiteUrl() const
{
    if (!d->web)
        return QUrl();
    return QUrl(QStringLiteral("http://%1:%2/").arg(hostText(d->address)).arg(d->web->serverPort()));
}

QUrl QuorvelEmulator::secureWebSiteUrl() const
{
    if (!d->api)
        return QUrl();
    return QUrl(QStringLiteral("https://%1:%2/").arg(hostText(d->address)).arg(d->api->serverPort()));
}

QUrl QuorvelEmulator::aliveUrl() const
{
    return webSiteUrl().resolved(QUrl(QStringLiteral("v1/alive")));
}

QSslCertificate QuorvelEmulator::caCertificate() const
{
    return d->certs.caCertificate;
}

void QuorvelEmulator::trustCaInThisProcess() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    if (!cas.contains(d->certs.caCertificate)) {
        cas.append(d->certs.caCertificate);
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}
