/*
 * Accepts sockets, parses HTTP/1.x requests from them and writes the answers, with faults injected
 * on demand. The listener hands a descriptor to serve(), which wraps it in a connection; there
 * onReadyRead() collects bytes, a stage machine parses them and the handler gets the finished
 * request. The handler's respond() writes the head and either the whole body or, through pump(),
 * slices of a file. m_busy ties the two directions together: it is set before the handler runs,
 * stops parsing while an answer is due, and is cleared by finishAnswer(), which also resumes
 * buffered input.
 */
#include "httpserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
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
// 512 MiB fits an int, and the casts of body sizes to int further down depend on that.
const qint64 kMaxBodyBytes = qint64(512) * 1024 * 1024;
// Bodies larger than this are spooled to a file as they arrive.
const qint64 kSpoolAbove = qint64(4) * 1024 * 1024;
}

// The first header of that name wins. An absent header and one sent empty both give an empty
// array; hasHeader() tells them apart.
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

// "/items?limit=5" gives "/items"; a target without a query comes back whole.
QByteArray HttpRequest::path() const
{
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// Replaces the value of an existing header whatever its case, keeping the earlier spelling and
// place, so a name set twice goes out once.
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

HttpConnection::HttpConnection(QTcpSocket* socket, bool secure, HttpHandler handler, int idleTimeout,
                               const QString& spoolFolder, int serial, QObject* parent)
    : QObject(parent), m_socket(socket), m_secure(secure), m_serial(serial), m_handler(std::move(handler)),
      m_spoolFolder(spoolFolder), m_idle(new QTimer(this))
{
    // The connection owns the socket from here on, so both are deleted together.
    socket->setParent(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(idleTimeout);
    connect(m_idle, &QTimer::timeout, this, &HttpConnection::onIdle);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
    // pump() also holds back while cipher text is queued, so a TLS socket has to wake it when that
    // drains, not just when plaintext is taken.
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Started before a byte has arrived, so that a client which connects and stays silent is
    // closed too.
    m_idle->start();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onIdle()
{
    // With m_out set the client is the slow side, so the time-out applies although m_busy is set.
    if (m_busy && !m_out) {
        // The handler has not answered yet (a delay, a long poll): that is
        // not the client's idleness.
        m_idle->start();
        return;
    }
    // Idle, half-sent or not reading its answer: the descriptor is better
    // spent on someone else.
    m_socket->abort();
    // abort() may already have asked for the deletion through disconnected(); asking twice is
    // allowed.
    deleteLater();
}

void HttpConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    m_idle->start();
    // A handler that answers at once clears m_busy before it returns, and the loop goes on to the
    // next pipelined request. One that answers later leaves it set, which ends the loop.
    while (!m_busy) {
        const Parse p = parseRequest();
        if (p == Parse::Incomplete) {
            compact();
            return;
        }
        // fail() has already answered and left m_busy set, so nothing further is parsed on this
        // connection.
        if (p == Parse::Bad)
            return;
        // Set before the call, because respond() ignores an answer while m_busy is false.
        m_busy = true;
        m_handler(this, m_current);
    }
}

// Called once parsing has run out of bytes rather than after every chunk, since removing from the
// front can move all that follows.
void HttpConnection::compact()
{
    // Parsed bytes go; bodies have been moved out as they came, so what
    // stays is at most an unfinished head or chunk line.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

// Incomplete has two meanings here: with m_stage still Head, more bytes are needed; with another
// stage, the head is done and a body follows. parseRequest() tells them apart by m_stage.
HttpConnection::Parse HttpConnection::parseHead()
{
    const int headEnd = m_buffer.indexOf("\r\n\r\n", m_pos);
    if (headEnd < 0) {
        if (m_buffer.size() - m_pos > kMaxHeadBytes) {
            fail(431);
            return Parse::Bad;
        }
        return Parse::Incomplete;
    }
    // Splitting at the line feed leaves a carriage return at the end of a line; the trimmed()
    // calls below take it off.
    const QList<QByteArray> lines = m_buffer.mid(m_pos, headEnd - m_pos).split('\n');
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
    req.connection = m_serial;
    req.started = EventStamp::now();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400);
            return Parse::Bad;
        }
        req.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    m_pos = headEnd + 4;
    m_current = req;
    // A connection can carry several requests, and finishRequest() leaves m_bodySize as it was;
    // without this reset the next body would count on from the last one.
    m_body.clear();
    m_spool.reset();
    m_bodySize = 0;
    // Chunked coding wins over a Content-Length sent with it. With neither header the request has
    // no body and is finished at once.
    if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
        m_stage = Stage::ChunkSize;
    } else if (req.hasHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = req.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            // Text that is no number gives 400, a number out of range 413. The refusal comes
            // before a byte of the body is stored.
            fail(ok ? 413 : 400);
            return Parse::Bad;
        }
        m_left = length;
        m_stage = length > 0 ? Stage::Body : Stage::Head;
        if (length == 0)
            return finishRequest();
    } else {
        return finishRequest();
    }
    return Parse::Incomplete;
}

// Adds a piece to the body, in memory up to 4 MiB in total and in a file beyond that. With 3 MiB
// held, a piece of 2 MiB makes 5: the 3 MiB are written to the new file first, so the order is
// kept, then the 2. On false, fail() has already answered.
bool HttpConnection::appendBody(const char* data, qint64 size)
{
    m_bodySize += size;
    if (m_bodySize > kMaxBodyBytes) {
        fail(413);
        return false;
    }
    if (!m_spool && m_bodySize > kSpoolAbove) {
        m_spool.reset(new QTemporaryFile((m_spoolFolder.isEmpty() ? QDir::tempPath() : m_spoolFolder)
                                         + QStringLiteral("/body-XXXXXX")));
        if (!m_spool->open() || m_spool->write(m_body) != m_body.size()) {
            fail(507);
            return false;
        }
        m_body.clear();
    }
    if (m_spool) {
        if (m_spool->write(data, size) != size) {
            fail(507);
            return false;
        }
    } else {
        m_body.append(data, int(size));
    }
    return true;
}

HttpConnection::Parse HttpConnection::finishRequest()
{
    HttpRequest& req = m_current;
    if (m_spool) {
        // The bytes stay in the file; the request reads them through a map.
        m_spool->flush();
        uchar* mapped = m_spool->map(0, m_spool->size());
        if (!mapped) {
            fail(507);
            return Parse::Bad;
        }
        // fromRawData() does not copy: the body points into the map, which lasts as long as the
        // file object. That is why the file moves into the request on the next line, where copies
        // of the request share it.
        req.body = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(m_spool->size()));
        req.spool.reset(m_spool.release());
    } else {
        req.body = m_body;
        m_body.clear();
    }
    m_stage = Stage::Head;
    const QByteArray connection = req.header("Connection").toLower();
    // HTTP/1.1 keeps the connection open unless told to close; HTTP/1.0 closes it unless told to
    // keep it.
    m_closeAfterAnswer = connection.contains("close")
            || (req.version == "HTTP/1.0" && !connection.contains("keep-alive"));
    return Parse::Done;
}

// Runs the stages until a request is done, bad or out of bytes. m_stage, m_pos and m_left keep the
// place between calls, so a body may arrive split at any byte.
HttpConnection::Parse HttpConnection::parseRequest()
{
    for (;;) {
        switch (m_stage) {
        case Stage::Head: {
            const Parse p = parseHead();
            // A changed stage means that a body follows; the loop goes on with whatever part of it
            // is already buffered.
            if (p != Parse::Incomplete || m_stage == Stage::Head)
                return p;
            break;
        }
        case Stage::Body:
        case Stage::ChunkData: {
            const qint64 n = qMin<qint64>(m_left, m_buffer.size() - m_pos);
            if (n > 0 && !appendBody(m_buffer.constData() + m_pos, n))
                return Parse::Bad;
            m_pos += int(n);
            m_left -= n;
            if (m_left > 0)
                return Parse::Incomplete;
            if (m_stage == Stage::Body)
                return finishRequest();
            m_stage = Stage::ChunkEnd;
            break;
        }
        // Steps over the line break that closes a chunk's data; it is not part of the chunk's
        // size.
        case Stage::ChunkEnd:
            if (m_buffer.size() - m_pos < 2)
                return Parse::Incomplete;
            m_pos += 2;
            m_stage = Stage::ChunkSize;
            break;
        case Stage::ChunkSize: {
            const int lineEnd = m_buffer.indexOf("\r\n", m_pos);
            if (lineEnd < 0) {
                if (m_buffer.size() - m_pos > 1024) {
                    fail(400);
                    return Parse::Bad;
                }
                return Parse::Incomplete;
            }
            // The size is hexadecimal and may carry an extension: "1a;name=x" is cut to "1a", a
            // chunk of 26 bytes.
            QByteArray sizeText = m_buffer.mid(m_pos, lineEnd - m_pos);
            const int semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 chunk = sizeText.trimmed().toLongLong(&ok, 16);
            // The announced size is added to what has arrived, so a chunk that would pass the
            // limit is refused before its data is read.
            if (!ok || chunk < 0 || m_bodySize + chunk > kMaxBodyBytes) {
                fail(ok ? 413 : 400);
                return Parse::Bad;
            }
            m_pos = lineEnd + 2;
            m_left = chunk;
            m_stage = chunk == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::Trailer: {
            // Trailer lines, if any, end with an empty line.
            const int lineEnd = m_buffer.indexOf("\r\n", m_pos);
            if (lineEnd < 0)
                return Parse::Incomplete;
            const bool last = lineEnd == m_pos;
            m_pos = lineEnd + 2;
            if (last)
                return finishRequest();
            break;
        }
        }
    }
}

// Answers a request that could not be read. Where the next one would begin is unknown after that,
// so the connection closes; m_busy must be set or respond() would write nothing.
void HttpConnection::fail(int status)
{
    m_closeAfterAnswer = true;
    m_busy = true;
    m_stage = Stage::Head;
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
        // A length set by the handler is kept, so an answer can promise another size than its body
        // has.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(response.bodySize()) + "\r\n";
    // The C locale gives the English day and month names that HTTP dates require, whatever the
    // system's language.
    head += "Date: " + QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT\r\n";
    head += m_closeAfterAnswer ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    m_socket->write(head);
    m_idle->start();

    if (!response.bodyFile.isEmpty()) {
        m_out.reset(new QFile(response.bodyFile));
        if (!m_out->open(QIODevice::ReadOnly) || !m_out->seek(response.bodyOffset)) {
            // The head is already written, so no error status can be sent any more; dropping the
            // connection is the one way left to signal the failure.
            m_out.reset();
            drop();
            return;
        }
        m_outLeft = response.bodyLength;
        m_outSent = 0;
        m_outCut = response.cutAfterBodyBytes;
        m_outCorrupt = response.corruptAt;
        m_outPace = response.paceMsecs;
        m_paceWaiting = false;
        pump();
        return;
    }
    QByteArray body = response.body;
    if (response.corruptAt >= 0 && response.corruptAt < body.size())
        body[int(response.corruptAt)] = char(~body.at(int(response.corruptAt)));
    if (response.cutAfterBodyBytes >= 0) {
        m_socket->write(body.left(int(response.cutAfterBodyBytes)));
        m_socket->flush();
        // Unlike abort(), this lets the bytes already written go out before the connection closes.
        m_socket->disconnectFromHost();
        return;
    }
    m_socket->write(body);
    if (response.closeAfterBody) {
        m_socket->flush();
        m_socket->disconnectFromHost();
        return;
    }
    finishAnswer();
}

// Sends the next slices of a file body. It runs from respond(), whenever the socket has passed
// bytes on, and from the pace timer; without a file in m_out it just restarts the idle timer.
void HttpConnection::pump()
{
    m_idle->start();
    // Without this check the socket's own signals would send the next slice before its pause is
    // over.
    if (m_paceWaiting)
        return;
    const qint64 kChunk = 256 * 1024;
    // A TLS socket takes plaintext at once and keeps the cipher text in a
    // buffer of its own: both count, or a large answer would sit in memory.
    auto* ssl = qobject_cast<QSslSocket*>(m_socket);
    const auto pending = [this, ssl]() {
        return m_socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    };
    // Reads on while less than 1 MiB is queued, so a slow client holds about 1.25 MiB in memory at
    // most, however large the file.
    while (m_out && m_outLeft > 0 && pending() < 4 * kChunk) {
        QByteArray chunk = m_out->read(qMin(kChunk, m_outLeft));
        // The file ended early or could not be read, so the promised length cannot be met.
        if (chunk.isEmpty()) {
            m_out.reset();
            drop();
            return;
        }
        // Both fault offsets count from the start of the body. For byte 300000 the second slice,
        // which starts at 262144, is changed at index 37856. An offset of -1 never matches.
        if (m_outCorrupt >= m_outSent && m_outCorrupt < m_outSent + chunk.size()) {
            const int at = int(m_outCorrupt - m_outSent);
            chunk[at] = char(~chunk.at(at));
        }
        // Comes after the inversion, so a corrupted byte ahead of the cut still reaches the
        // client.
        if (m_outCut >= 0 && m_outSent + chunk.size() >= m_outCut) {
            m_socket->write(chunk.left(int(m_outCut - m_outSent)));
            m_out.reset();
            m_socket->flush();
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->write(chunk);
        m_outSent += chunk.size();
        m_outLeft -= chunk.size();
        if (m_outPace > 0 && m_outLeft > 0) {
            m_paceWaiting = true;
            // With this as its context the timer's call is dropped if the connection is deleted
            // during the pause.
            QTimer::singleShot(m_outPace, this, [this]() {
                m_paceWaiting = false;
                pump();
            });
            return;
        }
    }
    // A file body of length 0 skips the loop and finishes here directly.
    if (m_out && m_outLeft == 0) {
        m_out.reset();
        finishAnswer();
    }
}

void HttpConnection::finishAnswer()
{
    if (m_closeAfterAnswer) {
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    // Bytes already buffered bring no new readyRead(), so parsing has to be restarted. It is
    // queued because the answer may come from a handler called inside onReadyRead(), which would
    // otherwise be entered again.
    if (m_buffer.size() > m_pos)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

void HttpConnection::drop()
{
    // Keeps the loop in onReadyRead() from parsing another request when the handler itself calls
    // drop().
    m_busy = true;
    m_socket->abort();
    deleteLater();
}

HttpListener::HttpListener(HttpHandler handler, QObject* parent)
    : QTcpServer(parent), m_handler(std::move(handler))
{
    // Out of descriptors, the server stops accepting; idle connections
    // closing give some back, so it tries again a moment later.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        QTimer::singleShot(100, this, [this]() { resumeAccepting(); });
    });
}

HttpListener::~HttpListener()
{
    // A service that stops closes every connection it accepted. Left open,
    // one accepted just before the stop held the client's TLS handshake
    // with no answer and no reset, for as long as the process lived.
    for (const qintptr descriptor : qAsConst(m_waiting))
        ::close(int(descriptor));
}

void HttpListener::setTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_certificate = certificate;
    m_key = key;
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    const int serial = ++m_accepted;
    // Without a certificate there is nothing to choose between, so the connection is served
    // without waiting for a byte.
    if (m_certificate.isNull()) {
        serve(descriptor, false, serial);
        return;
    }
    // Wait for the first byte without taking it from the socket.
    m_waiting.insert(descriptor);
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor, serial] {
        char first = 0;
        const ssize_t n = ::recv(int(descriptor), &first, 1, MSG_PEEK);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return; // woken without data: keep waiting for the first byte
        // Switched off before the descriptor is closed or given to a socket, which watches it with
        // notifiers of its own. Deletion is deferred because this code runs inside the notifier's
        // signal.
        notifier->setEnabled(false);
        notifier->deleteLater();
        // Must leave the set before the descriptor changes hands, or the destructor would close
        // one that a socket owns or that the system has given out again.
        m_waiting.remove(descriptor);
        if (n <= 0) {
            ::close(int(descriptor)); // closed before it said anything
            return;
        }
        serve(descriptor, first == 0x16, serial);
    });
}

void HttpListener::serve(qintptr descriptor, bool secure, int serial)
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
        // The certificate and key have to be in place before the handshake is started on the next
        // line.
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
    // No pointer is kept: the connection deletes itself on disconnect, or goes with the listener
    // as its child. The time-out and spool folder are passed here, so later changes to them reach
    // new connections only.
    new HttpConnection(socket, secure, m_handler, m_idleTimeout, m_spoolFolder, serial, this);
}
