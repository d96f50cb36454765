#ifndef QUORVELEMULATOR_PARTS_H
#define QUORVELEMULATOR_PARTS_H

// What the files of QuorvelEmulator share (quorvelemulator_*.cpp, one per
// operation family): the private state, the fault record and the small
// helpers that shape answers and read requests.
#include "quorvelemulator.h"

#include "digestauth.h"
#include "emulatoranswers.h"
#include "emulatormodel.h"
#include "emulatorshares.h"
#include "emulatorusers.h"
#include "emulatorwitness.h"
#include "httpserver.h"
#include "testcertificates.h"
#include "foundation/utils/constants.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <map>

namespace EmulatorParts {
inline constexpr char kSeedClientId[] = "emulator";
inline constexpr char kXml[] = "application/xml; charset=utf-8";
inline constexpr char kAtom[] = "application/atom+xml; charset=utf-8";

// A file name between the double quotes of a header parameter: the client
// percent-encodes '"', '%', '\\' and control bytes there.
inline QString quotedName(const QByteArray& quoted)
{
    return QUrl::fromPercentEncoding(quoted);
}

// Puts the bytes of `head` in front of those of `file`.
inline bool prependFile(const QString& head, const QString& file)
{
    const QString joined = file + QStringLiteral(".joined");
    QFile out(joined), first(head), second(file);
    if (!out.open(QIODevice::WriteOnly) || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    for (QFile* in : { &first, &second }) {
        while (!in->atEnd()) {
            const QByteArray block = in->read(1 << 20);
            if (block.isEmpty() || out.write(block) != block.size())
                return false;
        }
    }
    out.close();
    second.close();
    QFile::remove(file);
    return QFile::rename(joined, file);
}

inline QString decodeSegment(const QByteArray& segment)
{
    return QUrl::fromPercentEncoding(segment);
}

// Splits "/v1/documents/12/%3Aa%20b/1" after the prefix into decoded segments.
inline QStringList pathSegments(const QByteArray& path, int skip)
{
    const QList<QByteArray> raw = path.split('/');
    QStringList result;
    for (int i = skip; i < raw.size(); ++i)
        result.append(decodeSegment(raw[i]));
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

struct ErrorShape
{
    int status;
    int number;
    QString description;
    QByteArray errorCode;
};

inline ErrorShape shapeOf(EmuStatus s)
{
    switch (s) {
    case EmuStatus::NotFound: return { 404, 7020, QStringLiteral("Not found"), QByteArray() };
    case EmuStatus::Exists: return { 409, 7030, QStringLiteral("Already exists"), QByteArray() };
    case EmuStatus::BadName: return { 400, 7040, QStringLiteral("Invalid name"), QByteArray() };
    // A full drive takes no writes: the service reports it as write-locked.
    case EmuStatus::WriteLocked: return { 403, 7101, QStringLiteral("The drive is write-locked"), "7101" };
    case EmuStatus::QuotaExceeded: return { 403, 7101, QStringLiteral("Quota exceeded"), "7101" };
    case EmuStatus::TooLarge: return { 413, 7050, QStringLiteral("File too large"), QByteArray() };
    case EmuStatus::Refused: return { 400, 7060, QStringLiteral("Operation refused"), QByteArray() };
    case EmuStatus::StorageFailed: return { 500, 7099, QStringLiteral("Storage failed"), QByteArray() };
    case EmuStatus::Ok: break;
    }
    return { 200, 0, QString(), QByteArray() };
}

inline HttpResponse answer(int status, const QByteArray& contentType, const QByteArray& body)
{
    return HttpResponse::with(status, contentType, body);
}

inline HttpResponse soapError(EmuStatus s)
{
    const ErrorShape e = shapeOf(s);
    HttpResponse r = answer(e.status, "text/xml; charset=utf-8",
                            EmulatorAnswers::soapFault(e.number, e.status, e.description));
    if (!e.errorCode.isEmpty())
        r.setHeader("X-Error-Code", e.errorCode);
    return r;
}

inline HttpResponse restError(EmuStatus s)
{
    const ErrorShape e = shapeOf(s);
    HttpResponse r = answer(e.status, "text/html; charset=utf-8", EmulatorAnswers::errorPage(e.status));
    if (!e.errorCode.isEmpty())
        r.setHeader("X-Error-Code", e.errorCode);
    return r;
}

inline HttpResponse soapOk(const QByteArray& envelope)
{
    return answer(200, "text/xml; charset=utf-8", envelope);
}

// The bytes between the start tag that begins with `open` and the last
// `close`, exactly as sent: embedded documents are stored byte for byte.
inline bool rawInner(const QByteArray& body, const QByteArray& open, const QByteArray& close, int* from, int* to)
{
    int start = body.indexOf(open);
    while (start >= 0) {
        const char next = start + open.size() < body.size() ? body[start + open.size()] : '\0';
        if (next == '>' || next == ' ' || next == '/')
            break;
        start = body.indexOf(open, start + 1);
    }
    if (start < 0)
        return false;
    const int tagEnd = body.indexOf('>', start);
    const int end = body.lastIndexOf(close);
    if (tagEnd < 0 || end < tagEnd)
        return false;
    if (body[tagEnd - 1] == '/') { // an empty element
        *from = *to = tagEnd + 1;
        return true;
    }
    *from = tagEnd + 1;
    *to = end;
    return true;
}

inline QByteArray unescapedText(const QByteArray& raw)
{
    // Text without markup may still hold references; let the parser undo them.
    if (raw.contains('<'))
        return raw;
    QDomDocument doc;
    if (!doc.setContent(QByteArray("<t>") + raw + "</t>"))
        return raw;
    return doc.documentElement().text().toUtf8();
}

inline QDateTime clientClock(const QByteArray& header)
{
    if (header.isEmpty())
        return QDateTime();
    QDateTime t = QDateTime::fromString(QString::fromLatin1(header), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!t.isValid())
        return QDateTime();
    // Keep the clock as sent; the answers repeat it unchanged.
    t.setTimeSpec(Qt::UTC);
    return t;
}
} // namespace EmulatorParts

struct QuorvelEmulator::Fault
{
    FaultKind kind;
    QString match;
    int remaining;
    int status;
    QString errorCode;
    QByteArray body;
    int delay;
    std::function<QByteArray(const QByteArray&)> rewrite;
    bool halfLength;
    // Requests of this client (X-Client-Id) pass untouched.
    QString sparedClient = QString();
    // A Between fault: the requests it holds, and what acts meanwhile.
    std::function<bool(const QByteArray&, const QByteArray&)> which = {};
    std::function<void()> meanwhile = {};
};

struct QuorvelEmulator::Private
{
    EmulatorModel model;
    EmulatorWitness witness;  // what each client was shown and told, and when
    std::unique_ptr<DigestAuthenticator> auth;
    std::unique_ptr<QTemporaryDir> tempDir;
    HttpListener* api = nullptr;
    HttpListener* web = nullptr;
    TestCertificates certs;
    QHostAddress address;
    QList<Fault> faults;
    QList<Request> log;
    bool recordRequests = true;
    QByteArray alertText;
    // The client's release list and its installation packages by file name.
    QByteArray versionDocument;
    QMap<QString, QByteArray> updatePackages;
    QTimer saveTimer; // state changes are written together, a moment later
    int idleTimeout = 60000;

    struct Port
    {
        QString userId;
        QStringList driveIds;
        qint64 cursor;
        bool favorites; // also the followed shares and the invitations
    };
    QHash<QString, Port> ports;
    QStringList portOrder; // oldest first
    struct Poll
    {
        QPointer<HttpConnection> connection;
        QString token;
        int logIndex;  // -1 when requests are not recorded
        QString clientId;
        // The poll's own number: its timer ends this poll and no other,
        // whatever the connection carries after it.
        quint64 serial;
    };
    QList<Poll> polls;
    quint64 nextPollSerial = 1;
    int pollTimeout = 25000;
    QTimer deliverTimer;

    // Upload tokens: each stays valid while it is used; beyond
    // kUploadTokensKept the one used (or issued) longest ago goes, and its
    // upload asks for a new one. Dropping them all at once instead cut every
    // upload in flight, a large one halfway through its segments, whenever
    // others had asked for many tokens meanwhile.
    struct UploadToken
    {
        QString userId;
        quint64 lastUse;
    };
    QHash<QString, UploadToken> uploadTokens;
    std::map<quint64, QString> uploadTokenUses; // last use -> token, oldest first
    quint64 uploadTokenClock = 0;
    static const int kUploadTokensKept = 1000;
    QHash<QString, QString> signOnTokens; // token -> user id
    struct Upload
    {
        QString userId;
        QString file;      // staging file under the data folder, named by the emulator
        qint64 received;
        qint64 total;
    };
    QHash<QString, Upload> uploads; // user id + "|" + Session-ID
};

#endif // QUORVELEMULATOR_PARTS_H
