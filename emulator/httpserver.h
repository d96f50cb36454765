#ifndef HTTPSERVER_H
#define HTTPSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One parsed HTTP/1.1 request. Header names keep their spelling; lookups
// ignore case as HTTP does.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;   // as on the request line: path and query, still encoded
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool secure = false;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QByteArray path() const;  // target without the query, still encoded
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Fault injection: >= 0 sends the head and this many body bytes, then
    // drops the connection although Content-Length promised more.
    int cutAfterBodyBytes = -1;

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
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, bool secure, HttpHandler handler, QObject* parent);

    void respond(const HttpResponse& response);
    // Closes the connection without an answer to the current request.
    void drop();
    bool isSecure() const { return m_secure; }

private slots:
    void onReadyRead();

private:
    enum class Parse { Incomplete, Done, Bad };
    Parse parseRequest();
    void fail(int status);

    QTcpSocket* m_socket;
    bool m_secure;
    HttpHandler m_handler;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closeAfterAnswer = false;
    HttpRequest m_current;
};

// Accepts connections, over TLS when a certificate is set. A TLS listener
// also takes plain HTTP on the same port: it looks at the first byte a
// client sends (a TLS handshake begins with 0x16) before choosing.
class HttpListener : public QTcpServer
{
    Q_OBJECT
public:
    HttpListener(HttpHandler handler, QObject* parent = nullptr);
    void setTls(const QSslCertificate& certificate, const QSslKey& key);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(qintptr descriptor, bool secure);

    HttpHandler m_handler;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

#endif // HTTPSERVER_H
