#include "httpserver.h"

#include <QDateTime>
#include <QLocale>
#include <QSslConfiguration>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int kMaxHeadBytes = 64 * 1024;
const qint64 kMaxBodyBytes = qint64(512) * 1024 * 1024;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpRequest::path() const
{
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append(qMakePair(name, value));
}

HttpResponse HttpResponse::with(int status, const QByteArray& contentType, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", contentType);
    r.body = body;
    return r;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

HttpConnection::HttpConnection(QTcpSocket* socket, bool secure, HttpHandler handler, QObject* parent)
    : QObject(parent), m_socket(socket), m_secure(secure), m_handler(std::move(handler))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void HttpConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    while (!m_busy) {
        const Parse p = parseRequest();
        if (p == Parse::Incomplete)
            return;
        if (p == Parse::Bad)
            return;
        m_busy = true;
        m_handler(this, m_current);
    }
}

HttpConnection::Parse HttpConnection::parseRequest()
{
    const int headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > kMaxHeadBytes)
            fail(431);
        return m_buffer.size() > kMaxHeadBytes ? Parse::Bad : Parse::Incomplete;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    HttpRequest req;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return Parse::Bad;
    }
    req.method = requestLine[0];
    req.target = requestLine[1];
    req.version = requestLine[2];
    req.secure = m_secure;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400);
            return Parse::Bad;
        }
        req.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    int pos = headEnd + 4;
    if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const int lineEnd = m_buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return Parse::Incomplete;
            QByteArray sizeText = m_buffer.mid(pos, lineEnd - pos);
            const int semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 chunk = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || chunk < 0 || body.size() + chunk > kMaxBodyBytes) {
                fail(ok ? 413 : 400);
                return Parse::Bad;
            }
            pos = lineEnd + 2;
            if (chunk == 0) {
                // Trailers, if any, end with an empty line.
                const int trailerEnd = m_buffer.indexOf("\r\n\r\n", pos - 2);
                if (trailerEnd < 0)
                    return Parse::Incomplete;
                pos = trailerEnd + 4;
                break;
            }
            if (m_buffer.size() < pos + chunk + 2)
                return Parse::Incomplete;
            body.append(m_buffer.constData() + pos, int(chunk));
            pos += int(chunk) + 2;
        }
        req.body = body;
    } else if (req.hasHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = req.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            fail(ok ? 413 : 400);
            return Parse::Bad;
        }
        if (m_buffer.size() - pos < length)
            return Parse::Incomplete;
        req.body = m_buffer.mid(pos, int(length));
        pos += int(length);
    }
    m_buffer.remove(0, pos);

    const QByteArray connection = req.header("Connection").toLower();
    m_closeAfterAnswer = connection.contains("close")
            || (req.version == "HTTP/1.0" && !connection.contains("keep-alive"));
    m_current = req;
    return Parse::Done;
}

void HttpConnection::fail(int status)
{
    m_closeAfterAnswer = true;
    m_busy = true;
    HttpResponse r;
    r.status = status;
    respond(r);
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (!m_busy)
        return; // nothing to answer
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + HttpResponse::reasonPhrase(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& h : response.headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Date: " + QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT\r\n";
    head += m_closeAfterAnswer ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";

    m_socket->write(head);
    if (response.cutAfterBodyBytes >= 0) {
        m_socket->write(response.body.left(response.cutAfterBodyBytes));
        m_socket->flush();
        m_socket->disconnectFromHost();
        return;
    }
    m_socket->write(response.body);
    if (m_closeAfterAnswer) {
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

void HttpConnection::drop()
{
    m_busy = true;
    m_socket->abort();
    deleteLater();
}

HttpListener::HttpListener(HttpHandler handler, QObject* parent)
    : QTcpServer(parent), m_handler(std::move(handler))
{
}

void HttpListener::setTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_certificate = certificate;
    m_key = key;
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    if (m_certificate.isNull()) {
        serve(descriptor, false);
        return;
    }
    // Wait for the first byte without taking it from the socket.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
        char first = 0;
        const ssize_t n = ::recv(int(descriptor), &first, 1, MSG_PEEK);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return; // woken without data: keep waiting for the first byte
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (n <= 0) {
            ::close(int(descriptor)); // closed before it said anything
            return;
        }
        serve(descriptor, first == 0x16);
    });
}

void HttpListener::serve(qintptr descriptor, bool secure)
{
    QTcpSocket* socket = nullptr;
    if (secure) {
        auto* ssl = new QSslSocket;
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        QSslConfiguration config = ssl->sslConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        ssl->setSslConfiguration(config);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    new HttpConnection(socket, secure, m_handler, this);
}
