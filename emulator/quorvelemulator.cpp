#include "quorvelemulator.h"

#include "digestauth.h"
#include "emulatoranswers.h"
#include "emulatormodel.h"
#include "emulatorshares.h"
#include "emulatorusers.h"
#include "httpserver.h"
#include "testcertificates.h"
#include "utils/constants.h"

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

namespace {
const char kSeedClientId[] = "emulator";
const char kXml[] = "application/xml; charset=utf-8";
const char kAtom[] = "application/atom+xml; charset=utf-8";

// A file name between the double quotes of a header parameter: the client
// percent-encodes '"', '%', '\\' and control bytes there.
QString quotedName(const QByteArray& quoted)
{
    return QUrl::fromPercentEncoding(quoted);
}

// Puts the bytes of `head` in front of those of `file`.
bool prependFile(const QString& head, const QString& file)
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

QString decodeSegment(const QByteArray& segment)
{
    return QUrl::fromPercentEncoding(segment);
}

// Splits "/v1/documents/12/%3Aa%20b/1" after the prefix into decoded segments.
QStringList pathSegments(const QByteArray& path, int skip)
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

ErrorShape shapeOf(EmuStatus s)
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

HttpResponse answer(int status, const QByteArray& contentType, const QByteArray& body)
{
    return HttpResponse::with(status, contentType, body);
}

HttpResponse soapError(EmuStatus s)
{
    const ErrorShape e = shapeOf(s);
    HttpResponse r = answer(e.status, "text/xml; charset=utf-8",
                            EmulatorAnswers::soapFault(e.number, e.status, e.description));
    if (!e.errorCode.isEmpty())
        r.setHeader("X-Error-Code", e.errorCode);
    return r;
}

HttpResponse restError(EmuStatus s)
{
    const ErrorShape e = shapeOf(s);
    HttpResponse r = answer(e.status, "text/html; charset=utf-8", EmulatorAnswers::errorPage(e.status));
    if (!e.errorCode.isEmpty())
        r.setHeader("X-Error-Code", e.errorCode);
    return r;
}

HttpResponse soapOk(const QByteArray& envelope)
{
    return answer(200, "text/xml; charset=utf-8", envelope);
}

// The bytes between the start tag that begins with `open` and the last
// `close`, exactly as sent: embedded documents are stored byte for byte.
bool rawInner(const QByteArray& body, const QByteArray& open, const QByteArray& close, int* from, int* to)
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

QByteArray unescapedText(const QByteArray& raw)
{
    // Text without markup may still hold references; let the parser undo them.
    if (raw.contains('<'))
        return raw;
    QDomDocument doc;
    if (!doc.setContent(QByteArray("<t>") + raw + "</t>"))
        return raw;
    return doc.documentElement().text().toUtf8();
}

QDateTime clientClock(const QByteArray& header)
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
} // namespace

struct QuorvelEmulator::Fault
{
    FaultKind kind;
    QString match;
    int remaining;
    int status;
    QString errorCode;
    QByteArray body;
    int delay;
};

struct QuorvelEmulator::Private
{
    EmulatorModel model;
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
        int logIndex;
    };
    QList<Poll> polls;
    int pollTimeout = 25000;
    QTimer deliverTimer;

    QHash<QString, QString> uploadTokens; // token -> user id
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

QuorvelEmulator::QuorvelEmulator(QObject* parent)
    : QObject(parent), d(new Private)
{
    d->auth.reset(new DigestAuthenticator(realm()));
    d->saveTimer.setSingleShot(true);
    d->saveTimer.setInterval(200);
    connect(&d->saveTimer, &QTimer::timeout, this, [this] {
        if (!d->model.save())
            qWarning("QuorvelEmulator: could not save the state");
    });
    d->deliverTimer.setSingleShot(true);
    d->deliverTimer.setInterval(0);
    connect(&d->deliverTimer, &QTimer::timeout, this, &QuorvelEmulator::deliverChanges);
}

QuorvelEmulator::~QuorvelEmulator()
{
    stop();
}

void QuorvelEmulator::stateChanged()
{
    d->saveTimer.start();
    if (!d->polls.isEmpty())
        d->deliverTimer.start();
}

void QuorvelEmulator::setPollTimeout(int milliseconds)
{
    d->pollTimeout = milliseconds;
}

int QuorvelEmulator::waitingPolls() const
{
    return int(std::count_if(d->polls.cbegin(), d->polls.cend(), [](const Private::Poll& p) { return !p.connection.isNull(); }));
}

QList<QByteArray> QuorvelEmulator::takeChanges(const QString& token)
{
    QList<QByteArray> messages;
    auto it = d->ports.find(token);
    if (it == d->ports.end())
        return messages;
    const QString base = baseUrl().toString();
    for (const EmuChange& c : d->model.changes()) {
        if (c.sequence <= it->cursor)
            continue;
        if (c.userId == it->userId && it->driveIds.contains(c.driveId))
            messages.append(EmulatorAnswers::changeMessage(c, base));
        if (it->favorites)
            messages.append(EmulatorShares::channelMessages(d->model, it->userId, c, base));
    }
    it->cursor = d->model.lastSequence();
    return messages;
}

void QuorvelEmulator::poll(HttpConnection* connection, const HttpRequest& request, const QString& userId, int logIndex)
{
    const QString token = pathSegments(request.path(), 3).value(0);
    const auto port = d->ports.constFind(token);
    if (port == d->ports.cend() || port->userId != userId) {
        finish(connection, restError(EmuStatus::NotFound), logIndex, QStringLiteral("ports"));
        return;
    }
    const QList<QByteArray> messages = takeChanges(token);
    if (!messages.isEmpty()) {
        finish(connection, answer(200, "text/javascript; charset=utf-8", EmulatorAnswers::pollAnswer(messages)),
               logIndex, QStringLiteral("ports"));
        return;
    }
    QPointer<HttpConnection> guard(connection);
    d->polls.append(Private::Poll{ guard, token, logIndex });
    QTimer::singleShot(d->pollTimeout, this, [this, guard, logIndex] {
        for (int i = 0; i < d->polls.size(); ++i) {
            if (d->polls[i].connection == guard && d->polls[i].logIndex == logIndex) {
                d->polls.removeAt(i);
                if (guard)
                    finish(guard, answer(200, "text/javascript; charset=utf-8",
                                         EmulatorAnswers::pollAnswer({ EmulatorAnswers::pollTimeoutMessage() })),
                           logIndex, QStringLiteral("ports"));
                return;
            }
        }
    });
}

void QuorvelEmulator::deliverChanges()
{
    const QList<Private::Poll> waiting = d->polls;
    d->polls.clear();
    for (const Private::Poll& p : waiting) {
        if (!p.connection)
            continue; // the client went away
        const QList<QByteArray> messages = takeChanges(p.token);
        if (messages.isEmpty()) {
            d->polls.append(p);
            continue;
        }
        finish(p.connection, answer(200, "text/javascript; charset=utf-8", EmulatorAnswers::pollAnswer(messages)),
               p.logIndex, QStringLiteral("ports"));
    }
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
    if (!d->api->listen(address, apiPort) || !d->web->listen(address, webPort)) {
        qWarning() << "QuorvelEmulator: cannot listen:" << d->api->errorString() << d->web->errorString();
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

// ---- Accounts and content ---------------------------------------------------

QString QuorvelEmulator::addAccount(const QString& userName, const QString& password, const QString& firstName,
                                    const QString& lastName, qint64 quotaPerDrive)
{
    stateChanged();
    EmuAccount* a = d->model.addAccount(userName, digestHa1(userName, password).toLatin1(), firstName, lastName,
                                        userName + QStringLiteral("@quorvel.example"), quotaPerDrive);
    return a ? a->userId : QString();
}

QString QuorvelEmulator::userId(const QString& userName) const
{
    EmuAccount* a = d->model.accountByName(userName);
    return a ? a->userId : QString();
}

QString QuorvelEmulator::driveId(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? drive->id : QString();
}

QString QuorvelEmulator::rootFolderId(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? drive->rootFolderId : QString();
}

QString QuorvelEmulator::resolveFolder(const QString& userName, const QString& path, QString* driveIdOut,
                                       QStringList* segments) const
{
    const int scheme = path.indexOf(QStringLiteral("://"));
    if (scheme <= 0)
        return QString();
    EmuDrive* drive = d->model.driveBySysname(userId(userName), path.left(scheme));
    if (!drive)
        return QString();
    if (driveIdOut)
        *driveIdOut = drive->id;
    const QStringList parts = path.mid(scheme + 3).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments)
        *segments = parts;
    EmuFolder* f = d->model.folderAtPath(drive->id, parts);
    return f ? f->id : QString();
}

QString QuorvelEmulator::makeFolder(const QString& userName, const QString& path)
{
    stateChanged();
    QString drive;
    QStringList parts;
    resolveFolder(userName, path, &drive, &parts);
    EmuDrive* dr = d->model.drive(drive);
    if (!dr)
        return QString();
    QString current = dr->rootFolderId;
    for (const QString& name : parts) {
        QString next;
        const EmuStatus s = d->model.createFolder(current, name, QString::fromLatin1(kSeedClientId), &next);
        if (s != EmuStatus::Ok && s != EmuStatus::Exists)
            return QString();
        current = next;
    }
    return current;
}

QString QuorvelEmulator::putFile(const QString& userName, const QString& path, const QByteArray& content,
                                 const QDateTime& clientModified)
{
    stateChanged();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= path.size())
        return QString();
    const QString parent = makeFolder(userName, path.left(slash + 1));
    if (parent.isEmpty())
        return QString();
    QDateTime clock;
    if (clientModified.isValid()) {
        clock = QDateTime(clientModified.date(), clientModified.time(), Qt::UTC);
    }
    QString id;
    const EmuStatus s = d->model.putDocument(parent, path.mid(slash + 1), content, QString(), clock, clock, true,
                                             QString::fromLatin1(kSeedClientId), &id);
    return s == EmuStatus::Ok ? id : QString();
}

bool QuorvelEmulator::renameItem(const QString& userName, const QString& path, const QString& newName)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && moveItem(userName, path, path.left(slash + 1), newName);
}

bool QuorvelEmulator::moveItem(const QString& userName, const QString& path, const QString& newParentPath,
                               const QString& newName)
{
    stateChanged();
    const QString seed = QString::fromLatin1(kSeedClientId);
    const QString parent = folderId(userName, newParentPath);
    if (parent.isEmpty())
        return false;
    const QString folder = folderId(userName, path);
    if (!folder.isEmpty())
        return d->model.moveFolder(folder, parent, newName, seed) == EmuStatus::Ok;
    const QString document = documentId(userName, path);
    return !document.isEmpty() && d->model.moveDocument(document, parent, newName, seed) == EmuStatus::Ok;
}

bool QuorvelEmulator::removeItem(const QString& userName, const QString& path)
{
    stateChanged();
    const QString seed = QString::fromLatin1(kSeedClientId);
    const QString folder = folderId(userName, path);
    if (!folder.isEmpty())
        return d->model.deleteFolder(folder, seed) == EmuStatus::Ok;
    const QString document = documentId(userName, path);
    return !document.isEmpty() && d->model.deleteDocument(document, seed) == EmuStatus::Ok;
}

QString QuorvelEmulator::makeFolderNamed(const QString& userName, const QString& parentPath,
                                         const QString& name)
{
    stateChanged();
    const QString parent = resolveFolder(userName, parentPath, nullptr, nullptr);
    QString id;
    d->model.setNameCheck(false);
    const EmuStatus s = d->model.createFolder(parent, name, QString::fromLatin1(kSeedClientId), &id);
    d->model.setNameCheck(true);
    return s == EmuStatus::Ok ? id : QString();
}

QString QuorvelEmulator::putFileNamed(const QString& userName, const QString& parentPath,
                                      const QString& name, const QByteArray& content)
{
    stateChanged();
    const QString parent = resolveFolder(userName, parentPath, nullptr, nullptr);
    QString id;
    d->model.setNameCheck(false);
    const EmuStatus s = d->model.putDocument(parent, name, content, QString(), QDateTime(), QDateTime(),
                                             true, QString::fromLatin1(kSeedClientId), &id);
    d->model.setNameCheck(true);
    return s == EmuStatus::Ok ? id : QString();
}

bool QuorvelEmulator::setLinkFolder(const QString& userName, const QString& path, bool link)
{
    EmuFolder* folder = d->model.folder(resolveFolder(userName, path, nullptr, nullptr));
    if (!folder)
        return false;
    folder->link = link;
    return true;
}

QString QuorvelEmulator::folderId(const QString& userName, const QString& path) const
{
    return resolveFolder(userName, path, nullptr, nullptr);
}

QString QuorvelEmulator::documentId(const QString& userName, const QString& path) const
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    const QString parent = resolveFolder(userName, path.left(slash + 1), nullptr, nullptr);
    EmuDocument* doc = parent.isEmpty() ? nullptr : d->model.documentByName(parent, path.mid(slash + 1));
    return doc ? doc->id : QString();
}

QByteArray QuorvelEmulator::fileContent(const QString& userName, const QString& path, bool* found) const
{
    return d->model.content(documentId(userName, path), found);
}

QString QuorvelEmulator::fileMd5(const QString& userName, const QString& path) const
{
    EmuDocument* doc = d->model.document(documentId(userName, path));
    return doc ? doc->md5 : QString();
}

QString QuorvelEmulator::lastClientId(const QString& userName, const QString& path) const
{
    if (EmuDocument* doc = d->model.document(documentId(userName, path)))
        return doc->clientId;
    if (EmuFolder* f = d->model.folder(folderId(userName, path)))
        return f->clientId;
    return QString();
}

QStringList QuorvelEmulator::tree(const QString& userName, const QString& path) const
{
    QStringList result;
    std::function<void(const QString&, const QString&)> walk = [&](const QString& id, const QString& prefix) {
        const QList<EmuFolder*> folders = d->model.childFolders(id);
        for (const EmuFolder* f : folders) {
            result.append(prefix + f->name + QLatin1Char('/'));
            walk(f->id, prefix + f->name + QLatin1Char('/'));
        }
        const QList<EmuDocument*> docs = d->model.documentsIn(id);
        for (const EmuDocument* doc : docs)
            result.append(prefix + doc->name);
    };
    const QString start = folderId(userName, path);
    if (!start.isEmpty())
        walk(start, QString());
    result.sort();
    return result;
}

QList<QuorvelEmulator::Change> QuorvelEmulator::changes(const QString& userName) const
{
    QList<Change> result;
    const QString id = userId(userName);
    for (const EmuChange& c : d->model.changes()) {
        if (c.userId == id)
            result.append(Change{ c.sequence, c.action, c.folderId, c.itemId, c.name, c.clientId });
    }
    return result;
}

QString QuorvelEmulator::createWebShare(const QString& owner, const QString& path, const QString& name,
                                       const QString& access, const QString& password)
{
    stateChanged();
    EmuWebShare share;
    share.ownerId = userId(owner);
    share.name = name;
    share.access = access;
    share.password = password;
    share.visibility = QStringLiteral("private");
    const QString folder = folderId(owner, path);
    const QString document = documentId(owner, path);
    if (share.ownerId.isEmpty() || (folder.isEmpty() && document.isEmpty()))
        return QString();
    share.folderId = folder.isEmpty() ? d->model.document(document)->folderId : folder;
    share.documentId = folder.isEmpty() ? document : QString();
    return d->model.addWebShare(share)->id;
}

QString QuorvelEmulator::followWebShare(const QString& userName, const QString& webShareId)
{
    stateChanged();
    const EmuWebShare* share = d->model.webShare(webShareId);
    const QString uid = userId(userName);
    if (!share || uid.isEmpty())
        return QString();
    return d->model.addFavorite(uid, share->id, share->password)->id;
}

bool QuorvelEmulator::inviteToWebShare(const QString& owner, const QString& webShareId,
                                       const QString& userName, const QString& message)
{
    const EmuWebShare* share = d->model.webShare(webShareId);
    const QString uid = userId(userName);
    if (!share || uid.isEmpty() || share->ownerId != userId(owner))
        return false;
    stateChanged();
    d->model.addInvite(EmuInvite{ uid, share->id, message, QDateTime::currentDateTimeUtc() });
    return true;
}

int QuorvelEmulator::invitationCount(const QString& userName) const
{
    return d->model.invitesFor(userId(userName)).size();
}

void QuorvelEmulator::setAlertText(const QByteArray& text)
{
    d->alertText = text;
}

void QuorvelEmulator::setVersionDocument(const QByteArray& document)
{
    d->versionDocument = document;
}

QUrl QuorvelEmulator::versionDocumentUrl() const
{
    return secureWebSiteUrl().resolved(QUrl(QStringLiteral("sync/versions.xml")));
}

QUrl QuorvelEmulator::setUpdatePackage(const QString& fileName, const QByteArray& bytes)
{
    d->updatePackages.insert(fileName, bytes);
    QUrl url = secureWebSiteUrl();
    url.setPath(QStringLiteral("/sync/packages/") + fileName);
    return url;
}

// ---- Drives -----------------------------------------------------------------

void QuorvelEmulator::setWriteLocked(const QString& userName, const QString& sysname, bool locked)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->writeLocked = locked;
}

void QuorvelEmulator::setQuota(const QString& userName, const QString& sysname, qint64 quotaLimit)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->quotaLimit = quotaLimit;
}

void QuorvelEmulator::setMaxFileSize(const QString& userName, const QString& sysname, qint64 bytes)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->maxFileSize = bytes;
}

void QuorvelEmulator::fillQuota(const QString& userName, const QString& sysname)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->quotaLimit = d->model.usedBytes(drive->id);
}

qint64 QuorvelEmulator::usedBytes(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? d->model.usedBytes(drive->id) : 0;
}

// ---- Faults and the request log ---------------------------------------------

void QuorvelEmulator::addFault(FaultKind kind, const QString& match, int count, int status, const QString& errorCode,
                               const QByteArray& body, int delay)
{
    if (count > 0)
        d->faults.append(Fault{ kind, match, count, status, errorCode, body, delay });
}

void QuorvelEmulator::failNext(const QString& match, int count, int status, const QString& errorCode,
                               const QByteArray& body)
{
    addFault(FaultKind::Fail, match, count, status, errorCode, body, 0);
}

void QuorvelEmulator::cutNext(const QString& match, int count)
{
    addFault(FaultKind::Cut, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::dropNext(const QString& match, int count)
{
    addFault(FaultKind::Drop, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::delayNext(const QString& match, int count, int milliseconds)
{
    addFault(FaultKind::Delay, match, count, 0, QString(), QByteArray(), milliseconds);
}

void QuorvelEmulator::paceNext(const QString& match, int count, int milliseconds)
{
    addFault(FaultKind::Pace, match, count, 0, QString(), QByteArray(), milliseconds);
}

void QuorvelEmulator::corruptNext(const QString& match, int count)
{
    addFault(FaultKind::Corrupt, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::withholdNext(const QString& match, int count)
{
    addFault(FaultKind::Withhold, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::clearFaults()
{
    d->faults.clear();
}

void QuorvelEmulator::setChangeLogLimit(int changes)
{
    d->model.setChangeLimit(changes);
}

void QuorvelEmulator::setIdleTimeout(int milliseconds)
{
    d->idleTimeout = milliseconds;
    for (HttpListener* listener : { d->api, d->web }) {
        if (listener)
            listener->setIdleTimeout(milliseconds);
    }
}

QString QuorvelEmulator::putFileStreams(const QString& userName, const QString& path,
                                        const QList<QByteArray>& streams)
{
    QByteArray all;
    QList<qint64> ends;
    for (const QByteArray& stream : streams) {
        all += stream;
        ends.append(all.size());
    }
    const QString id = putFile(userName, path, all);
    if (id.isEmpty() || !d->model.setStreams(id, ends))
        return QString();
    stateChanged();
    return id;
}

QList<QuorvelEmulator::Request> QuorvelEmulator::requests() const
{
    return d->log;
}

int QuorvelEmulator::requestCount(const QString& match) const
{
    return int(std::count_if(d->log.cbegin(), d->log.cend(), [&](const Request& r) {
        return !r.userName.isEmpty() && matches(match, r.operation, r.path);
    }));
}

int QuorvelEmulator::acceptedConnections() const
{
    return d->api ? d->api->acceptedConnections() : 0;
}

void QuorvelEmulator::clearRequests()
{
    d->log.clear();
}

void QuorvelEmulator::setRecordRequests(bool record)
{
    d->recordRequests = record;
    if (!record)
        d->log.clear();
}

bool QuorvelEmulator::matches(const QString& match, const QString& operation, const QByteArray& path) const
{
    if (match.startsWith(QLatin1Char('/')))
        return path.startsWith(match.toUtf8());
    return match == operation;
}

namespace {

// How a request path is matched in the route table.
enum class Match { Exact, Prefix, PrefixAndSuffix };

struct Route
{
    const char* method;   // empty: any method
    Match match;
    const char* path;
    const char* suffix;   // for PrefixAndSuffix
    const char* operation;
};

// First match wins. SOAP actions, the shares' resources and unknown
// resources are named after the table.
const Route kRoutes[] = {
    { "", Match::Exact, "/v1/alive", "", "alive" },
    { "", Match::Exact, "/register/remote", "", "register" },
    { "", Match::Exact, "/ajax/username_check.php", "", "usernameCheck" },
    { "", Match::Exact, "/alert.txt", "", "alert" },
    { "", Match::Prefix, "/en/", "", "frontEnd" },
    { "", Match::Exact, "/v1/userauth", "", "userauth" },
    { "GET", Match::Exact, "/sync/versions.xml", "", "versionList" },
    { "GET", Match::Prefix, "/sync/packages/", "", "updatePackage" },
    { "GET", Match::Prefix, "/v1/folders/", "", "folders" },
    { "GET", Match::Prefix, "/v1/folderpath/", "", "folderpath" },
    { "POST", Match::Prefix, "/v1/documents/", "", "upload" },
};

const Route kLateRoutes[] = {
    { "GET", Match::Prefix, "/v1/documents/", "", "download" },
    { "POST", Match::Prefix, "/v1/upload/", "", "uploadSegment" },
    { "GET", Match::PrefixAndSuffix, "/v1/users/", "/session", "uploadSession" },
};

template <size_t N>
QString routeOf(const Route (&routes)[N], const QByteArray& method, const QByteArray& path)
{
    for (const Route& route : routes) {
        if (*route.method && method != route.method)
            continue;
        const bool hit = route.match == Match::Exact ? path == route.path
                         : route.match == Match::Prefix ? path.startsWith(route.path)
                                                        : path.startsWith(route.path) && path.endsWith(route.suffix);
        if (hit)
            return QString::fromLatin1(route.operation);
    }
    return QString();
}

} // namespace

QString QuorvelEmulator::operationOf(const HttpRequest& r) const
{
    const QByteArray path = r.path();
    QString operation = routeOf(kRoutes, r.method, path);
    if (!operation.isEmpty())
        return operation;
    if (!path.startsWith("/v1/") && path != "/v1")
        return QString();
    if (r.method == "POST" && (path == "/v1/" || path == "/v1")) {
        QByteArray action = r.header("soapaction").trimmed();
        if (action.startsWith('"') && action.endsWith('"') && action.size() >= 2)
            action = action.mid(1, action.size() - 2);
        return QString::fromUtf8(action);
    }
    if (r.method == "GET" && EmulatorUsers::isAvatarPath(path))
        return QStringLiteral("avatar");
    operation = routeOf(kLateRoutes, r.method, path);
    if (!operation.isEmpty())
        return operation;
    const QString sharing = EmulatorShares::operationOf(r.method, path);
    if (!sharing.isEmpty())
        return sharing;
    // Resources this emulator does not serve yet are still named, so that
    // faults can be aimed at them; they answer 404.
    return QString::fromUtf8(path.split('/').value(2));
}

static bool isWebSiteOperation(const QString& operation)
{
    return operation == QLatin1String("alive") || operation == QLatin1String("register")
            || operation == QLatin1String("usernameCheck") || operation == QLatin1String("alert")
            || operation == QLatin1String("frontEnd") || operation == QLatin1String("versionList")
            || operation == QLatin1String("updatePackage");
}

// ---- Serving ------------------------------------------------------------------

void QuorvelEmulator::handle(HttpConnection* connection, const HttpRequest& request)
{
    const QString operation = operationOf(request);
    int logIndex = -1;
    if (d->recordRequests) {
        logIndex = d->log.size();
        d->log.append(Request{ request.method, request.path(), operation, QString(),
                               QString::fromUtf8(request.header("X-Client-Id")),
                               QString::fromUtf8(request.header("User-Agent")), 0,
                               // A spooled body is a view of a file that goes with the
                               // request: the log keeps none of it.
                               request.headers, request.spool ? QByteArray() : request.body,
                               request.target });
    }

    QString userName;
    const bool webSite = isWebSiteOperation(operation);
    if (!request.secure && operation != QLatin1String("alive")) {
        // The plain-HTTP port serves only the reachability check.
        finish(connection, answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404)), logIndex, operation);
        return;
    }
    if (operation == QLatin1String("uploadSegment")) {
        // Segments carry the upload token instead of digest credentials.
        const QString uid = tokenUser(request.header("Authorization"));
        EmuAccount* account = d->model.accountById(uid);
        if (!account) {
            finish(connection, answer(401, "text/html; charset=utf-8", EmulatorAnswers::errorPage(401)), logIndex,
                   operation);
            return;
        }
        userName = account->userName;
        if (logIndex >= 0)
            d->log[logIndex].userName = userName;
    } else if (!webSite) {
        if (operation.isEmpty()) {
            finish(connection, answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404)), logIndex, operation);
            return;
        }
        const DigestAuthenticator::Result result = d->auth->verify(
                request.method, request.target, request.header("Authorization"),
                [this](const QString& user) {
                    EmuAccount* a = d->model.accountByName(user);
                    return a ? a->secret : QByteArray();
                },
                &userName);
        if (result != DigestAuthenticator::Result::Accepted) {
            HttpResponse challenge = answer(401, "text/html; charset=utf-8", EmulatorAnswers::errorPage(401));
            challenge.setHeader("WWW-Authenticate", d->auth->challenge(result == DigestAuthenticator::Result::Stale));
            finish(connection, challenge, logIndex, operation);
            return;
        }
        if (logIndex >= 0)
            d->log[logIndex].userName = userName;
    } else if (logIndex >= 0) {
        d->log[logIndex].userName = QStringLiteral("-");
    }

    for (Fault& f : d->faults) {
        if (f.remaining <= 0 || !matches(f.match, operation, request.path()))
            continue;
        --f.remaining;
        switch (f.kind) {
        case FaultKind::Fail: {
            const bool soap = request.method == "POST" && (request.path() == "/v1/" || request.path() == "/v1");
            HttpResponse r;
            r.status = f.status;
            if (!f.body.isEmpty()) {
                r.body = f.body;
                r.setHeader("Content-Type", f.body.startsWith('<') ? kXml : "text/plain; charset=utf-8");
            } else if (soap) {
                r.body = EmulatorAnswers::soapFault(f.errorCode.isEmpty() ? 7000 : f.errorCode.toInt(), f.status,
                                                    QString::fromLatin1(HttpResponse::reasonPhrase(f.status)));
                r.setHeader("Content-Type", "text/xml; charset=utf-8");
            } else {
                r.body = EmulatorAnswers::errorPage(f.status);
                r.setHeader("Content-Type", "text/html; charset=utf-8");
            }
            if (!f.errorCode.isEmpty())
                r.setHeader("X-Error-Code", f.errorCode.toUtf8());
            finish(connection, r, logIndex, operation);
            return;
        }
        case FaultKind::Drop:
            connection->drop();
            emit requestHandled(operation, 0);
            return;
        case FaultKind::Withhold:
            return;
        case FaultKind::Delay: {
            QPointer<HttpConnection> guard(connection);
            QTimer::singleShot(f.delay, this, [this, guard, request, userName, operation, logIndex]() {
                if (guard)
                    process(guard, request, userName, operation, logIndex, -1);
            });
            return;
        }
        case FaultKind::Cut:
            process(connection, request, userName, operation, logIndex, 1);
            return;
        case FaultKind::Corrupt:
            process(connection, request, userName, operation, logIndex, 2);
            return;
        case FaultKind::Pace:
            process(connection, request, userName, operation, logIndex, -1, f.delay);
            return;
        }
    }
    process(connection, request, userName, operation, logIndex, -1);
}

void QuorvelEmulator::process(HttpConnection* connection, const HttpRequest& request, const QString& userName,
                              const QString& operation, int logIndex, int cut, int paceMsecs)
{
    HttpResponse response;
    if (isWebSiteOperation(operation)) {
        response = serveWebSite(request, operation);
    } else {
        EmuAccount* account = d->model.accountByName(userName);
        const QString uid = account ? account->userId : QString();
        if (operation == QLatin1String("ports") && request.method == "GET") {
            poll(connection, request, uid, logIndex);
            return;
        }
        if (request.method == "POST" && (request.path() == "/v1/" || request.path() == "/v1"))
            response = serveSoap(request, uid, operation);
        else
            response = serveRest(request, uid, operation);
    }
    if (cut == 1)
        response.cutAfterBodyBytes = response.bodySize() / 2;
    else if (cut == 2 && response.bodySize() > 0)
        response.corruptAt = response.bodySize() / 2;
    response.paceMsecs = paceMsecs;
    finish(connection, response, logIndex, operation);
}

void QuorvelEmulator::finish(HttpConnection* connection, HttpResponse response, int logIndex,
                             const QString& operation)
{
    if (logIndex >= 0 && logIndex < d->log.size())
        d->log[logIndex].status = response.status;
    if (response.status < 300)
        stateChanged();
    connection->respond(response);
    emit requestHandled(operation, response.status);
}

HttpResponse QuorvelEmulator::serveSoap(const HttpRequest& request, const QString& userId, const QString& action)
{
    EmuAccount* account = d->model.accountById(userId);
    const QString clientId = QString::fromUtf8(request.header("X-Client-Id"));
    const QString base = baseUrl().toString();

    // Embedded documents are taken byte for byte and kept out of the parse:
    // an XML declaration inside would make the envelope unreadable.
    QByteArray body = request.body;
    QByteArray embedded;
    QString embeddedType;
    int from = 0, to = 0;
    if (action == QLatin1String("saveDocument") && rawInner(body, "<content", "</content>", &from, &to)) {
        embedded = body.mid(from, to - from);
        body.remove(from, to - from);
    } else if (action == QLatin1String("createDocument")
               && rawInner(body, "<atom:content", "</atom:content>", &from, &to)) {
        embedded = body.mid(from, to - from);
        body.remove(from, to - from);
    }

    QDomDocument doc;
    if (!doc.setContent(body))
        return answer(400, "text/xml; charset=utf-8", EmulatorAnswers::soapFault(7000, 400, QStringLiteral("Malformed request")));
    QDomElement bodyElement;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Body") || e.tagName().endsWith(QLatin1String(":Body")))
            bodyElement = e;
    }
    const QDomElement op = bodyElement.firstChildElement();
    auto idOf = [&op](const char* child) { return op.firstChildElement(QLatin1String(child)).attribute(QStringLiteral("id")); };
    auto textOf = [&op](const char* child) { return op.firstChildElement(QLatin1String(child)).text(); };
    auto ownFolder = [&](const QString& id) { return d->model.folderOf(userId, id); };

    // The SOAP actions this service answers, by name.
    using SoapHandler = std::function<HttpResponse()>;
    const QHash<QString, SoapHandler> handlers = {
        { QStringLiteral("login"), [&]() -> HttpResponse {
            return soapOk(EmulatorAnswers::loginResponse(d->model, *account));
        } },
        { QStringLiteral("getDriveInfo"), [&]() -> HttpResponse {
            EmuDrive* drive = d->model.drive(idOf("drive"));
            if (!drive || drive->ownerId != userId)
                return soapError(EmuStatus::NotFound);
            return soapOk(EmulatorAnswers::driveInfoResponse(d->model, *drive));
        } },
        { QStringLiteral("listDrives"), [&]() -> HttpResponse {
            return soapOk(EmulatorAnswers::listDrivesResponse(d->model, userId));
        } },
        { QStringLiteral("getFolderXML"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            return f ? soapOk(EmulatorAnswers::getFolderXmlResponse(d->model, f->id)) : soapError(EmuStatus::NotFound);
        } },
        { QStringLiteral("queryFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            QList<EmuDocument*> docs = d->model.documentsIn(f->id);
            const QString query = textOf("query");
            if (query.startsWith(QStringLiteral("title:'")) && query.endsWith(QLatin1Char('\'')) && query.size() >= 8) {
                const QString title = query.mid(7, query.size() - 8);
                docs.erase(std::remove_if(docs.begin(), docs.end(), [&](EmuDocument* x) { return x->name != title; }),
                           docs.end());
            }
            const bool byTitle = textOf("order") == QLatin1String("title");
            const bool ascending = textOf("ascending") != QLatin1String("false");
            std::stable_sort(docs.begin(), docs.end(), [&](EmuDocument* a, EmuDocument* b) {
                const bool less = byTitle ? a->name < b->name : (a->created < b->created || (a->created == b->created && a->id.toLongLong() < b->id.toLongLong()));
                const bool more = byTitle ? b->name < a->name : (b->created < a->created || (a->created == b->created && b->id.toLongLong() < a->id.toLongLong()));
                return ascending ? less : more;
            });
            bool ok = false;
            int count = textOf("count").toInt(&ok);
            if (!ok || count <= 0)
                count = 1000;
            int offset = textOf("offset").toInt(&ok);
            if (!ok || offset < 0)
                offset = 0;
            const QList<EmuDocument*> page = docs.mid(offset, count);
            return answer(200, kAtom, EmulatorAnswers::documentFeed(f->id, page, docs.size(), offset, count, base));
        } },
        { QStringLiteral("newFolder"), [&]() -> HttpResponse {
            if (!ownFolder(idOf("folder")))
                return soapError(EmuStatus::NotFound);
            QString id;
            const EmuStatus s = d->model.createFolder(idOf("folder"), textOf("childFolder"), clientId, &id);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::newFolderResponse(id)) : soapError(s);
        } },
        { QStringLiteral("modifyFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("childFolder"));
            if (!f || f->parentId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveFolder(f->id, f->parentId, textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("moveFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("srcChildFolder"));
            if (!f || f->parentId != idOf("srcFolder") || !ownFolder(idOf("dstFolder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveFolder(f->id, idOf("dstFolder"), textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("deleteFolder"), [&]() -> HttpResponse {
            const QString child = idOf("childFolder");
            EmuFolder* f = ownFolder(child.isEmpty() ? idOf("folder") : child);
            if (!f || (!child.isEmpty() && f->parentId != idOf("folder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.deleteFolder(f->id, clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("renameDocument"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveDocument(x->id, x->folderId, textOf("newName"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("moveFile"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("srcDocumentId"));
            if (!x || x->folderId != idOf("srcFolder") || !ownFolder(idOf("dstFolder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveDocument(x->id, idOf("dstFolder"), textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("deleteDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            const QString id = idOf("document");
            EmuDocument* x = id.isEmpty() ? d->model.documentByName(f->id, textOf("document"))
                                          : d->model.documentOf(userId, id);
            if (!x || x->folderId != f->id)
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.deleteDocument(x->id, clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("createDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            const QDomElement entry = op.firstChildElement(QStringLiteral("atom:entry"));
            const QString title = entry.firstChildElement(QStringLiteral("atom:title")).text();
            embeddedType = entry.firstChildElement(QStringLiteral("atom:content")).attribute(QStringLiteral("type"));
            const bool overwrite = textOf("overwrite") == QLatin1String("true");
            QString id;
            const EmuStatus s = d->model.putDocument(f->id, title, unescapedText(embedded), embeddedType, QDateTime(),
                                                     QDateTime(), overwrite, clientId, &id);
            if (s != EmuStatus::Ok)
                return soapError(s);
            return soapOk(EmulatorAnswers::soapEnvelope(
                    "<vlm:createDocumentResponse>" + EmulatorAnswers::documentEntry(*d->model.document(id), base).mid(38)
                    + "</vlm:createDocumentResponse>"));
        } },
        { QStringLiteral("saveDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            EmuDocument* x = f ? d->model.documentByName(f->id, textOf("document")) : nullptr;
            if (!x)
                return soapError(EmuStatus::NotFound);
            const QString type = op.firstChildElement(QStringLiteral("stream")).attribute(QStringLiteral("type"));
            const EmuStatus s = d->model.putDocument(f->id, x->name, unescapedText(embedded), type, QDateTime(),
                                                     QDateTime(), true, clientId, nullptr);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("createPorts"), [&]() -> HttpResponse {
            QStringList drives;
            const QDomNodeList listeners = op.elementsByTagName(QStringLiteral("driveListener"));
            for (int i = 0; i < listeners.size(); ++i) {
                const QString id = listeners.item(i).firstChildElement(QStringLiteral("drive")).attribute(QStringLiteral("id"));
                EmuDrive* drive = d->model.drive(id);
                if (drive && drive->ownerId == userId)
                    drives.append(id);
            }
            const bool favorites = op.firstChildElement(QStringLiteral("favoriteListener"))
                    .firstChildElement(QStringLiteral("user")).attribute(QStringLiteral("id")) == userId;
            QByteArray raw(16, Qt::Uninitialized);
            for (char& c : raw)
                c = char(QRandomGenerator::global()->bounded(256));
            const QString token = QString::fromLatin1(raw.toHex());
            d->ports.insert(token, Private::Port{ userId, drives, d->model.lastSequence(), favorites });
            d->portOrder.append(token);
            // Clients make new ports often; the oldest are let go.
            while (d->portOrder.size() > 200)
                d->ports.remove(d->portOrder.takeFirst());
            return soapOk(EmulatorAnswers::createPortsResponse(base + QStringLiteral("ports/") + token));
        } },
        { QStringLiteral("getAppendStreams"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            return answer(200, kAtom, EmulatorAnswers::appendStreamFeed(*x, base));
        } },
        { QStringLiteral("getStreams"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            return answer(200, kAtom, EmulatorAnswers::streamFeed(*x, base));
        } },
        { QStringLiteral("queryUserDB"), [&]() -> HttpResponse {
            return EmulatorUsers::userSearch(op, d->model, usersState());
        } },
    };
    const auto handler = handlers.constFind(action);
    if (handler != handlers.constEnd())
        return (*handler)();
    return answer(501, "text/xml; charset=utf-8",
                  EmulatorAnswers::soapFault(7001, 501, QStringLiteral("Unknown action")));
}

HttpResponse QuorvelEmulator::serveRest(const HttpRequest& request, const QString& userId, const QString& operation)
{
    // "/v1/<resource>/..." : segment 0 is empty, 1 is "v1", 2 the resource.
    const QStringList segments = pathSegments(request.path(), 3);
    using RestHandler = std::function<HttpResponse()>;
    const QHash<QString, RestHandler> handlers = {
        { QStringLiteral("avatar"), [&]() { return EmulatorUsers::avatar(request, usersState()); } },
        { QStringLiteral("folders"), [&]() {
            EmuFolder* f = d->model.folderOf(userId, segments.value(0));
            if (!f || segments.size() != 1)
                return restError(EmuStatus::NotFound);
            return answer(200, kXml, EmulatorAnswers::folderListing(d->model, f->id, 1));
        } },
        { QStringLiteral("folderpath"), [&]() { return folderPath(userId, segments); } },
        { QStringLiteral("upload"), [&]() {
            if (segments.size() != 1 || !d->model.folderOf(userId, segments[0]))
                return restError(EmuStatus::NotFound);
            return upload(request, userId, segments[0]);
        } },
        { QStringLiteral("download"), [&]() { return download(userId, segments, request.header("Range")); } },
        { QStringLiteral("uploadToFavorite"), [&]() {
            HttpResponse refusal;
            const QString folder = EmulatorShares::uploadFolder(request, d->model, userId, &refusal);
            return folder.isEmpty() ? refusal : upload(request, userId, folder);
        } },
        { QStringLiteral("uploadSession"), [&]() { return uploadSession(userId, segments); } },
        { QStringLiteral("userauth"), [&]() { return signOnToken(userId); } },
        { QStringLiteral("uploadSegment"), [&]() { return uploadSegment(request, userId, segments); } },
    };
    const auto handler = handlers.constFind(operation);
    if (handler != handlers.constEnd())
        return (*handler)();
    if (!EmulatorShares::operationOf(request.method, request.path()).isEmpty())
        return EmulatorShares::serve(operation, request, d->model, userId, baseUrl().toString());
    return restError(EmuStatus::NotFound);
}

HttpResponse QuorvelEmulator::folderPath(const QString& userId, const QStringList& segments)
{
    const QString first = segments.value(0);
    EmuDrive* drive = d->model.driveByRootFolder(userId, first);
    if (!drive)
        drive = d->model.driveBySysname(userId, first);
    if (!drive)
        return restError(EmuStatus::NotFound);
    QStringList chain{ drive->rootFolderId };
    for (int i = 1; i < segments.size(); ++i) {
        if (segments[i].isEmpty())
            continue;
        EmuFolder* next = d->model.childFolderByName(chain.last(), segments[i]);
        if (!next)
            return restError(EmuStatus::NotFound);
        chain.append(next->id);
    }
    return answer(200, kXml, EmulatorAnswers::folderChainListing(d->model, chain));
}

HttpResponse QuorvelEmulator::signOnToken(const QString& userId)
{
    // A sign-on token for the web front end. The client drops the first
    // 6 bytes and the 8 characters at positions 32 to 39 of the rest.
    QByteArray raw(20, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray hex = raw.toHex();
    if (d->signOnTokens.size() > 1000)
        d->signOnTokens.clear();
    d->signOnTokens.insert(QString::fromLatin1(hex), userId);
    const QByteArray filler = QByteArray::number(QDateTime::currentSecsSinceEpoch() & 0xffffffff, 16)
                                      .rightJustified(8, '0');
    return answer(200, "text/plain; charset=utf-8", "TOKEN:" + hex.left(32) + filler + hex.mid(32));
}

HttpResponse QuorvelEmulator::upload(const HttpRequest& request, const QString& userId, const QString& folderId)
{
    Q_UNUSED(userId)
    const QByteArray contentType = request.header("Content-Type");
    const int b = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || b < 0)
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
    QByteArray boundary = contentType.mid(b + 9);
    const int semicolon = boundary.indexOf(';');
    if (semicolon >= 0)
        boundary.truncate(semicolon);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;

    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = body.mid(pos, headEnd - pos);
        const int next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        const QByteArray part = body.mid(headEnd + 4, next - headEnd - 4);
        pos = next + 2;

        const QList<QByteArray> lines = head.split('\n');
        QByteArray disposition;
        for (const QByteArray& line : lines) {
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                disposition = line.trimmed();
        }
        const int nameAt = disposition.indexOf(" name=\"");
        const int fileAt = disposition.indexOf("filename=\"");
        if (nameAt < 0 || fileAt < 0)
            continue;
        const int nameFrom = nameAt + 7;
        if (disposition.mid(nameFrom, disposition.indexOf('"', nameFrom) - nameFrom) != "Filedata")
            continue;
        const int fileFrom = fileAt + 10;
        const int fileTo = disposition.lastIndexOf('"');
        if (fileTo < fileFrom)
            continue;
        return storeUpload(request, folderId, quotedName(disposition.mid(fileFrom, fileTo - fileFrom)), part);
    }
    return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
}

HttpResponse QuorvelEmulator::download(const QString& userId, const QStringList& segments, const QByteArray& range)
{
    // "documents/<folder>/<document or :name>[/<stream>]"
    EmuFolder* f = d->model.folderOf(userId, segments.value(0));
    if (!f || segments.size() < 2 || segments.size() > 3)
        return restError(EmuStatus::NotFound);
    const QString key = segments[1];
    EmuDocument* doc = key.startsWith(QLatin1Char(':')) ? d->model.documentByName(f->id, key.mid(1))
                                                        : d->model.documentOf(userId, key);
    if (!doc || doc->folderId != f->id)
        return restError(EmuStatus::NotFound);
    if (d->model.drive(doc->driveId)->readLocked)
        return restError(EmuStatus::WriteLocked);
    bool numbered = false;
    const int stream = segments.size() == 3 ? segments[2].toInt(&numbered) : 1;
    qint64 offset = 0, length = 0;
    if ((segments.size() == 3 && !numbered) || !doc->streamRange(stream, &offset, &length))
        return restError(EmuStatus::NotFound);
    const QString file = d->model.contentPath(doc->id);
    if (file.isEmpty() || QFileInfo(file).size() < offset + length)
        return restError(EmuStatus::StorageFailed);
    HttpResponse r = answer(200, doc->contentType.toUtf8(), QByteArray());
    r.bodyFile = file;
    r.bodyOffset = offset;
    r.bodyLength = length;
    r.setHeader("ETag", '"' + doc->md5.toLatin1() + '"');
    r.setHeader("Accept-Ranges", "bytes");
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        bool okFrom = false, okTo = true;
        const qint64 first = bounds.value(0).toLongLong(&okFrom);
        qint64 last = length - 1;
        if (bounds.size() == 2 && !bounds[1].isEmpty())
            last = qMin(last, bounds[1].toLongLong(&okTo));
        if (!okFrom || !okTo || bounds.size() != 2 || first > last || first >= length) {
            HttpResponse bad = answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
            bad.setHeader("Content-Range", "bytes */" + QByteArray::number(length));
            return bad;
        }
        r.status = 206;
        r.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                    + QByteArray::number(length));
        r.bodyOffset = offset + first;
        r.bodyLength = last - first + 1;
    }
    return r;
}

HttpResponse QuorvelEmulator::serveWebSite(const HttpRequest& request, const QString& operation)
{
    const QByteArray text = "text/plain; charset=utf-8";
    if (operation == QLatin1String("alive"))
        return answer(200, text, "OK");
    if (operation == QLatin1String("alert"))
        return answer(200, text, d->alertText);
    if (operation == QLatin1String("versionList")) {
        if (d->versionDocument.isEmpty())
            return answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404));
        return answer(200, kXml, d->versionDocument);
    }
    if (operation == QLatin1String("updatePackage")) {
        // Packages are looked up by their exact name; a name is never a path.
        const QString name = QString::fromUtf8(request.path().mid(int(qstrlen("/sync/packages/"))));
        const auto package = d->updatePackages.constFind(name);
        if (package == d->updatePackages.constEnd())
            return answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404));
        return answer(200, "application/octet-stream", package.value());
    }
    if (operation == QLatin1String("frontEnd")) {
        // The web front end, opened signed in: "?u=<user>&has=<token>".
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        const QString token = query.queryItemValue(QStringLiteral("has"), QUrl::FullyDecoded);
        const EmuAccount* account = d->model.accountById(d->signOnTokens.value(token));
        const bool signedIn = account && account->userName == query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        QByteArray page = "<html><head><title>Quorvel</title></head><body><p>";
        page += signedIn ? "Signed in as " + account->userName.toHtmlEscaped().toUtf8() : QByteArray("Not signed in");
        page += "</p></body></html>";
        return answer(200, "text/html; charset=utf-8", page);
    }
    if (operation == QLatin1String("usernameCheck")) {
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        const QString name = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        return answer(200, text, d->model.accountByName(name.simplified().toLower()) ? "occupied" : "available");
    }
    // Registration: a form of human, firstname, lastname, username, password,
    // email, signup_location, client, gender and EULA.
    if (request.method != "POST")
        return answer(405, "text/html; charset=utf-8", EmulatorAnswers::errorPage(405));
    const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    auto field = [&form](const char* key) {
        return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const QString user = field("username").simplified().toLower();
    const QString email = field("email").trimmed();
    if (user.isEmpty() || field("password").isEmpty() || !email.contains(QLatin1Char('@'))
            || field("EULA") != QLatin1String("1"))
        return answer(200, text, "<p>INVALID_INPUT</p>");
    if (d->model.accountByName(user))
        return answer(200, text, "<p>USERNAME_OCCUPIED</p>");
    if (d->model.accountByEmail(email))
        return answer(200, text, "<p>EMAIL_NOT_UNIQUE</p>");
    if (!d->model.addAccount(user, digestHa1(user, field("password")).toLatin1(), field("firstname"),
                             field("lastname"), email, qint64(10) * 1024 * 1024 * 1024))
        return answer(200, text, "<p>INVALID_INPUT</p>");
    return answer(200, text, "SUCCESS");
}

// ---- Segmented uploads --------------------------------------------------------

int QuorvelEmulator::openUploads() const
{
    return d->uploads.size();
}

QString QuorvelEmulator::tokenUser(const QByteArray& authorization) const
{
    const QByteArray prefix = "WRAP access_token=\"";
    if (!authorization.startsWith(prefix) || !authorization.endsWith('"'))
        return QString();
    const QString token = QString::fromLatin1(authorization.mid(prefix.size(), authorization.size() - prefix.size() - 1));
    return d->uploadTokens.value(token);
}

HttpResponse QuorvelEmulator::uploadSession(const QString& userId, const QStringList& segments)
{
    // "users/<id>/session": only for the signed-in user.
    if (segments.value(0) != userId)
        return restError(EmuStatus::NotFound);
    QByteArray raw(16, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString token = QString::fromLatin1(raw.toHex());
    if (d->uploadTokens.size() > 1000)
        d->uploadTokens.clear(); // old tokens go; their uploads ask again
    d->uploadTokens.insert(token, userId);
    return answer(200, "text/plain; charset=utf-8", "token='" + token.toLatin1() + "'");
}

HttpResponse QuorvelEmulator::uploadSegment(const HttpRequest& request, const QString& userId,
                                            const QStringList& segments)
{
    // "upload/<folder>/" or, resuming, "upload/<folder>/<document>/<md5 of the bytes held>".
    EmuFolder* folder = d->model.folderOf(userId, segments.value(0));
    if (!folder || (segments.size() != 1 && segments.size() != 3))
        return restError(EmuStatus::NotFound);
    EmuDocument* resumed = nullptr;
    if (segments.size() == 3) {
        resumed = d->model.documentOf(userId, segments[1]);
        if (!resumed || resumed->folderId != folder->id || resumed->md5 != segments[2])
            return restError(EmuStatus::NotFound);
    }
    EmuDrive* drive = d->model.drive(folder->driveId);
    if (drive->writeLocked)
        return restError(EmuStatus::WriteLocked);

    // " bytes first-last/total"
    const QByteArray range = request.header("X-Content-Range").trimmed();
    const int slash = range.indexOf('/'), dash = range.indexOf('-');
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 first = range.startsWith("bytes ") && dash > 6 ? range.mid(6, dash - 6).toLongLong(&ok1) : -1;
    const qint64 last = slash > dash ? range.mid(dash + 1, slash - dash - 1).toLongLong(&ok2) : -1;
    const qint64 total = range.mid(slash + 1).toLongLong(&ok3);
    const QByteArray sessionId = request.header("Session-ID");
    if (!ok1 || !ok2 || !ok3 || first < 0 || last < first || last >= total || sessionId.isEmpty()
            || last - first + 1 != request.body.size())
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));

    // The file name, as the multipart form gives it: filename="...".
    const QByteArray disposition = request.header("Content-Disposition");
    const int nameAt = disposition.indexOf("filename=\"");
    const int nameEnd = disposition.lastIndexOf('"');
    if (nameAt < 0 || nameEnd <= nameAt + 9)
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
    const QString name = resumed ? resumed->name : quotedName(disposition.mid(nameAt + 10, nameEnd - nameAt - 10));
    if (!EmulatorModel::isAcceptableName(name))
        return restError(EmuStatus::BadName);
    const qint64 held = resumed ? resumed->size : 0;
    EmuDocument* existing = d->model.documentByName(folder->id, name);
    if (held + total > drive->maxFileSize)
        return restError(EmuStatus::TooLarge);
    if (d->model.usedBytes(drive->id) - (existing ? existing->size : 0) + held + total > drive->quotaLimit)
        return restError(EmuStatus::QuotaExceeded);

    const QString key = userId + QLatin1Char('|') + QString::fromLatin1(sessionId);
    auto it = d->uploads.find(key);
    if (it == d->uploads.end()) {
        if (first != 0)
            return answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
        // Staging files are named by a number of the emulator's, never by the session text.
        QDir(d->model.dataFolder()).mkpath(QStringLiteral("uploads"));
        const QString file = d->model.dataFolder() + QStringLiteral("/uploads/")
                + QString::number(QRandomGenerator::global()->generate64() & 0x7fffffffffffffffLL);
        it = d->uploads.insert(key, Private::Upload{ userId, file, 0, total });
        QFile::remove(file);
    }
    // A segment sent again after a pause replaces what followed its start.
    if (it->total != total || first > it->received)
        return answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
    QFile staging(it->file);
    if (!staging.open(QIODevice::ReadWrite) || !staging.resize(first) || !staging.seek(first)
            || staging.write(request.body) != request.body.size())
        return restError(EmuStatus::StorageFailed);
    staging.close();
    it->received = last + 1;
    if (it->received < total)
        return answer(201, "text/plain; charset=utf-8", QByteArray());

    // Complete: the document takes the bytes held (when resumed) and the
    // upload, copied file to file, never whole in memory.
    const QString done = it->file;
    d->uploads.erase(it);
    if (resumed && !prependFile(d->model.contentPath(resumed->id), done)) {
        QFile::remove(done);
        return restError(EmuStatus::StorageFailed);
    }
    HttpResponse stored = storeUploadFile(request, folder->id, name, done);
    QFile::remove(done);
    return stored;
}

HttpResponse QuorvelEmulator::storedAnswer(EmuStatus status, const QString& documentId)
{
    if (status != EmuStatus::Ok)
        return restError(status);
    return answer(200, kAtom, EmulatorAnswers::documentEntry(*d->model.document(documentId), baseUrl().toString()));
}

HttpResponse QuorvelEmulator::storeUploadFile(const HttpRequest& request, const QString& folderId,
                                              const QString& name, const QString& path)
{
    QString id;
    const EmuStatus s = d->model.putDocumentFile(folderId, name, path, QString(),
                                                 clientClock(request.header("Created-Date")),
                                                 clientClock(request.header("Modified-Date")), true,
                                                 QString::fromUtf8(request.header("X-Client-Id")), &id);
    return storedAnswer(s, id);
}

HttpResponse QuorvelEmulator::storeUpload(const HttpRequest& request, const QString& folderId, const QString& name,
                                          const QByteArray& bytes)
{
    QString id;
    const EmuStatus s = d->model.putDocument(folderId, name, bytes, QString(),
                                             clientClock(request.header("Created-Date")),
                                             clientClock(request.header("Modified-Date")), true,
                                             QString::fromUtf8(request.header("X-Client-Id")), &id);
    return storedAnswer(s, id);
}
