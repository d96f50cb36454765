#ifndef HTTPSERVER_H
#define HTTPSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSet>
#include <QTcpServer>

#include <functional>
#include <memory>

#include "eventstamp.h"

class QFile;
class QTcpSocket;
class QTemporaryFile;
class QTimer;

// One parsed HTTP/1.1 request. Header names keep their spelling; lookups
// ignore case as HTTP does.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;   // as on the request line: path and query, still encoded
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Small bodies are held in memory; a large one is spooled to a file
    // while it arrives and body is a read-only view of that file, valid as
    // long as a copy of this request (spool) lives: copy the bytes out to
    // keep them longer.
    QByteArray body;
    bool secure = false;
    std::shared_ptr<QFile> spool;
    // When the request's head had arrived, before its body: what the sender
    // knew then is all it could act on.
    EventStamp started;
    // Which connection carried it: the listener numbers the connections it
    // accepts from 1 on, so that tests can see which requests shared one.
    int connection = 0;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QByteArray path() const;  // target without the query, still encoded
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A body sent from a file instead: bodyLength bytes from bodyOffset,
    // read as the client takes them.
    QString bodyFile;
    qint64 bodyOffset = 0;
    qint64 bodyLength = 0;
    // Fault injection: >= 0 sends the head and this many body bytes, then
    // drops the connection although Content-Length promised more.
    qint64 cutAfterBodyBytes = -1;
    // Fault injection: >= 0 inverts the body byte at that offset.
    qint64 corruptAt = -1;
    // Fault injection: > 0 sends a body from a file one slice per this many
    // milliseconds, so that a large answer is still arriving for a while.
    int paceMsecs = 0;
    // Fault injection: the connection closes once the body is written (for a
    // head that promised less than the body).
    bool closeAfterBody = false;

    qint64 bodySize() const { return bodyFile.isEmpty() ? body.size() : bodyLength; }

    void setHeader(const QByteArray& name, const QByteArray& value);
    static QByteArray reasonPhrase(int status);
    // An answer with a status, a "Content-Type" and a body.
    static HttpResponse with(int status, const QByteArray& contentType, const QByteArray& body);
};

class HttpConnection;
using HttpHandler = std::function<void(HttpConnection* connection, const HttpRequest& request)>;

// One client connection. Requests are handled one at a time: while an answer
// is outstanding (delayed, held open or withheld) further bytes stay
// buffered. The handler answers with respond(), now or later; a connection
// that goes away meanwhile is deleted, so hold it in a QPointer.
//
// Bodies are parsed as they arrive (chunked ones in linear time) and large
// ones go to a spool file; answers from files are sent as the client reads.
// A connection that neither completes a request nor takes its answer for
// the idle time-out is closed; one waiting for its handler is not.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, bool secure, HttpHandler handler, int idleTimeout,
                   const QString& spoolFolder, int serial, QObject* parent);
    ~HttpConnection() override;

    void respond(const HttpResponse& response);
    // Closes the connection without an answer to the current request.
    void drop();
    bool isSecure() const { return m_secure; }

private slots:
    void onReadyRead();
    void pump();
    void onIdle();

private:
    enum class Parse { Incomplete, Done, Bad };
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };
    Parse parseRequest();
    Parse parseHead();
    bool appendBody(const char* data, qint64 size);
    Parse finishRequest();
    void fail(int status);
    void compact();
    void finishAnswer();

    QTcpSocket* m_socket;
    bool m_secure;
    int m_serial;
    HttpHandler m_handler;
    QByteArray m_buffer;
    int m_pos = 0;               // parsed up to here in m_buffer
    Stage m_stage = Stage::Head;
    qint64 m_left = 0;           // body or chunk bytes still to come
    qint64 m_bodySize = 0;
    QByteArray m_body;
    std::unique_ptr<QTemporaryFile> m_spool;
    QString m_spoolFolder;
    bool m_busy = false;
    bool m_closeAfterAnswer = false;
    HttpRequest m_current;
    QTimer* m_idle;
    // The answer being sent from a file.
    std::unique_ptr<QFile> m_out;
    qint64 m_outLeft = 0;
    qint64 m_outSent = 0;
    qint64 m_outCut = -1;
    qint64 m_outCorrupt = -1;
    int m_outPace = 0;
    bool m_paceWaiting = false;
};

// Accepts connections, over TLS when a certificate is set. A TLS listener
// also takes plain HTTP on the same port: it looks at the first byte a
// client sends (a TLS handshake begins with 0x16) before choosing.
class HttpListener : public QTcpServer
{
    Q_OBJECT
public:
    HttpListener(HttpHandler handler, QObject* parent = nullptr);
    ~HttpListener() override;
    void setTls(const QSslCertificate& certificate, const QSslKey& key);
    // Idle connections are closed after this many milliseconds (60000).
    void setIdleTimeout(int milliseconds) { m_idleTimeout = milliseconds; }
    // Where large request bodies are spooled (the system's temporary
    // folder when empty).
    void setSpoolFolder(const QString& folder) { m_spoolFolder = folder; }
    // Connections accepted since the listener was made (each TLS one costs
    // the client a handshake), so that tests can see connections reused.
    int acceptedConnections() const { return m_accepted; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(qintptr descriptor, bool secure, int serial);

    HttpHandler m_handler;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_idleTimeout = 60000;
    QString m_spoolFolder;
    int m_accepted = 0;
    // TLS connections accepted and still waiting for their first byte: no
    // socket owns them yet, so the listener closes them when it goes.
    QSet<qintptr> m_waiting;
};

#endif // HTTPSERVER_H
