#ifndef BENCH_FIRSTSYNCPEER_H
#define BENCH_FIRSTSYNCPEER_H

// The curl peers of the first sync's upload, written as curl config files
// (one curl process, its requests one after another, each request's HTTP
// status printed on a line of its own and checked by the caller against
// the list returned here). The peer speaks the protocol on its own: it
// shares no code with the client's request builders.
//
// - sameCalls: per file, the requests the client makes, with the same
//   headers. A new file in a two-way folder is first asked for by name
//   (the SOAP "queryFolder" with a title query); a file of at most 2000
//   bytes then goes in one multipart POST to "documents/<folder>/", a larger
//   one asks "users/<id>/session" for an upload token and sends its bytes
//   as one segment to "upload/<folder>/" with "Connection: close", on a
//   connection of its own (fresh-connect), as the client's segments go.
//   curl cannot carry an answer into a later request of the same process,
//   so each segment carries one token fetched before the run: curl still
//   fetches a token per file, as the client does, and pays for it. The
//   service keeps a token valid while it is used, so that one stays valid
//   over any number of files.
// - multipartOnly: each file in one multipart POST, nothing else (no name
//   query, no token, no segment): cheaper than the client's calls; its
//   ratio is printed for comparison with earlier figures only.
//
// Digest authentication as curl does it: each request answers a fresh
// challenge (curl's sections keep no digest state between them).

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace FirstSyncPeer {

struct Account
{
    QByteArray base;      // API root, ends in '/'
    QByteArray caPath;
    QByteArray user;
    QByteArray secret;    // the digest secret
    QByteArray userId;
    QByteArray userAgent;
    QByteArray clientId;
};

struct Upload
{
    QString path;         // the local file
    QByteArray folderId;  // the cloud folder it goes into
    QByteArray name;      // plain ASCII, nothing to quote
};

// The largest file the client sends whole in one multipart POST.
const qint64 kMultipartLimit = 2000;

// A value for a quoted string of a curl config.
inline QByteArray quoted(const QByteArray& text)
{
    QByteArray out;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return '"' + out + '"';
}

inline QByteArray line(const char* option, const QByteArray& value)
{
    return QByteArray(option) + " = " + quoted(value) + '\n';
}

// What every request of the peer carries: trust and its status on a line.
// (curl pairs each "output" with one URL in order: each section names its
// own.)
inline QByteArray plain()
{
    return "silent\n" + line("header", "Expect:") + "write-out = \"%{http_code}\\n\"\n";
}

// ... and the client's own headers, which all its requests carry but the
// token request.
inline QByteArray common(const Account& account)
{
    return line("cacert", account.caPath) + plain() + line("user-agent", account.userAgent)
           + line("header", "X-Client-Id: " + account.clientId);
}

inline QByteArray discarded()
{
    return line("output", "/dev/null");
}

inline QByteArray digest(const Account& account)
{
    return "digest\n" + line("user", account.user + ':' + account.secret);
}

inline QByteArray modifiedHeaders(const QString& path)
{
    const QFileInfo info(path);
    const char* format = "yyyy-MM-dd hh:mm:ss";
    // As the client: the birth time when the file system gives one.
    QByteArray dates;
    if (info.birthTime().isValid())
        dates += line("header", "Created-Date: " + info.birthTime().toLocalTime().toString(QLatin1String(format)).toUtf8());
    return dates + line("header", "Modified-Date: " + info.lastModified().toLocalTime().toString(QLatin1String(format)).toUtf8());
}

inline QByteArray multipartPost(const Account& account, const Upload& upload)
{
    return line("url", account.base + "documents/" + upload.folderId + '/') + common(account) + discarded() + digest(account)
           + modifiedHeaders(upload.path)
           + line("form", "Filedata=@" + QFile::encodeName(upload.path) + ";filename=" + upload.name);
}

inline QByteArray nameQuery(const Account& account, const Upload& upload)
{
    const QByteArray envelope =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>"
        "<queryFolder><folder id=\"" + upload.folderId + "\"/><query>title:'" + upload.name
        + "'</query><filter/><order>title</order><count>1000</count><ascending>false</ascending></queryFolder>"
          "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return line("url", account.base) + common(account) + discarded() + digest(account) + line("header", "soapaction: queryFolder")
           + line("header", "Content-Type: text/xml; charset=utf-8") + line("data-binary", envelope);
}

// The answer goes to `output` (the token is not read: see above). The
// client sends it with no header of its own: its network layer's default
// user agent only.
inline QByteArray tokenRequest(const Account& account, const QByteArray& output = "/dev/null")
{
    return line("url", account.base + "users/" + account.userId + "/session") + line("cacert", account.caPath)
           + plain() + line("user-agent", "Mozilla/5.0") + line("output", output) + digest(account);
}

inline QByteArray segment(const Account& account, const Upload& upload, const QByteArray& token,
                          const QByteArray& sessionId)
{
    const qint64 size = QFileInfo(upload.path).size();
    return line("url", account.base + "upload/" + upload.folderId + '/') + common(account) + discarded() + "fresh-connect\n"
           + line("header", "Content-Type: application/octet-stream")
           + line("header", "Content-Disposition: attachment; name=\"Filedata\"; filename=\"" + upload.name + '"')
           + line("header", "X-Content-Range:  bytes 0-" + QByteArray::number(size - 1) + '/' + QByteArray::number(size))
           + line("header", "Session-ID: Kalvo-Session-" + sessionId)
           + line("header", "Authorization: WRAP access_token=\"" + token + '"')
           + line("header", "Connection: close") + line("data-binary", '@' + QFile::encodeName(upload.path));
}

// Writes the config of the requests the client makes; returns the status
// each request must answer with, in order. sessionPrefix makes the upload
// sessions unique over the runs of one service.
inline QList<int> writeSameCalls(QFile& config, const Account& account, const QList<Upload>& uploads,
                                 const QByteArray& token, const QByteArray& sessionPrefix)
{
    QList<int> expected;
    for (int i = 0; i < uploads.size(); ++i) {
        const Upload& upload = uploads.at(i);
        if (i > 0)
            config.write("next\n");
        config.write(nameQuery(account, upload));
        expected << 200;
        config.write("next\n");
        if (QFileInfo(upload.path).size() <= kMultipartLimit) {
            config.write(multipartPost(account, upload));
            expected << 200;
            continue;
        }
        config.write(tokenRequest(account));
        config.write("next\n");
        config.write(segment(account, upload, token, sessionPrefix + '-' + QByteArray::number(i)));
        expected << 200 << 200;
    }
    return expected;
}

inline QList<int> writeMultipartOnly(QFile& config, const Account& account, const QList<Upload>& uploads)
{
    QList<int> expected;
    for (int i = 0; i < uploads.size(); ++i) {
        if (i > 0)
            config.write("next\n");
        config.write(multipartPost(account, uploads.at(i)));
        expected << 200;
    }
    return expected;
}

// A token for the segments, from the service's answer "token='...'";
// empty when the answer holds none.
inline QByteArray tokenOf(const QByteArray& answer)
{
    const int first = answer.indexOf('\'');
    const int last = answer.indexOf('\'', first + 1);
    return first < 0 || last <= first + 1 ? QByteArray() : answer.mid(first + 1, last - first - 1);
}

} // namespace FirstSyncPeer

#endif // BENCH_FIRSTSYNCPEER_H
