#ifndef QUORVELEMULATOR_H
#define QUORVELEMULATOR_H

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "eventstamp.h"

class HttpConnection;
class HttpListener;
struct HttpRequest;
struct HttpResponse;
class EmulatorModel;
enum class EmuStatus;
class DigestAuthenticator;
class QTemporaryDir;
namespace EmulatorUsers { struct State; }

// A local stand-in for the Quorvel service, run inside a test or by the
// quorvel-emulator program.
//
// The API is HTTPS (base URL ".../v1/"), signed by a test CA made at start;
// callers trust it with trustCaInThisProcess(). The web site answers
// "/v1/alive" over plain HTTP on a second port. Every API request needs HTTP
// Digest authentication (MD5, qop=auth, realm()) whose password is the HA1
// text digestHa1(user, password), exactly what the client sends.
//
// Paths name places in a drive: "vmos://Documents/a.txt" (home drive),
// "lib://Devices" (library drive); "vmos://" is the root.
//
// Everything runs on the thread that owns the object; tests drive it by
// spinning the event loop (QSignalSpy::wait, QTRY_*).
class QuorvelEmulator : public QObject
{
    Q_OBJECT
public:
    explicit QuorvelEmulator(QObject* parent = nullptr);
    ~QuorvelEmulator() override;

    // ---- Starting -------------------------------------------------------

    // Listens on the address; port 0 picks a free one. An empty data folder
    // means a private temporary one, removed with the emulator. The state is
    // kept in the data folder ("state.json" and the document contents), so
    // an emulator started later on the same folder finds it again.
    bool start(const QString& dataFolder = QString(), quint16 apiPort = 0, quint16 webPort = 0,
               const QHostAddress& address = QHostAddress::LocalHost);
    void stop();
    bool isRunning() const;

    QUrl baseUrl() const;     // "https://127.0.0.1:<port>/v1/"
    // "http://127.0.0.1:<port>/"; GET "v1/alive" answers 200. The API's port
    // answers "v1/alive" over plain HTTP as well.
    QUrl webSiteUrl() const;
    QUrl aliveUrl() const;    // webSiteUrl() + "v1/alive"
    // The web site over HTTPS (the API's port): "register/remote",
    // "ajax/username_check.php?username=", "alert.txt" and the front end's
    // pages under "en/" (signed in with "?u=<user>&has=<token>", the token
    // from the API's "userauth"), no authentication.
    QUrl secureWebSiteUrl() const;  // "https://127.0.0.1:<port>/"
    QSslCertificate caCertificate() const;
    // Adds the test CA to Qt's default SSL configuration of this process.
    void trustCaInThisProcess() const;

    // Connections that neither finish a request nor read their answer for
    // this long are closed (60000 by default).
    void setIdleTimeout(int milliseconds);

    static QString realm();
    static QString digestHa1(const QString& userName, const QString& password);

    // ---- Accounts and content -------------------------------------------

    // A new account with the drives "vmos" (home) and "lib" (library).
    // Returns the user id, empty when the name is taken.
    QString addAccount(const QString& userName, const QString& password,
                       const QString& firstName = QStringLiteral("Demo"),
                       const QString& lastName = QStringLiteral("User"),
                       qint64 quotaPerDrive = qint64(10) * 1024 * 1024 * 1024);
    QString userId(const QString& userName) const;
    QString driveId(const QString& userName, const QString& sysname = QStringLiteral("vmos")) const;
    QString rootFolderId(const QString& userName, const QString& sysname = QStringLiteral("vmos")) const;

    // Seeding. Missing folders on the way are made. Return the new id, empty on failure.
    QString makeFolder(const QString& userName, const QString& path);
    // Marks the folder as a link (see EmuFolder); false when there is none.
    bool setLinkFolder(const QString& userName, const QString& path, bool link);
    QString putFile(const QString& userName, const QString& path, const QByteArray& content,
                    const QDateTime& clientModified = QDateTime());
    // A document written as several streams (the first, then appends): its
    // content is their concatenation, its MD5 that of the whole, and
    // "getAppendStreams" lists streams 2 and up, newest first.
    QString putFileStreams(const QString& userName, const QString& path, const QList<QByteArray>& streams);

    // Seeding of a single item under an existing folder by its exact name,
    // without the service's name rule: "..", "a/b", control characters and
    // the like, as another client may have left them. Return the new id.
    QString makeFolderNamed(const QString& userName, const QString& parentPath, const QString& name);
    QString putFileNamed(const QString& userName, const QString& parentPath, const QString& name,
                         const QByteArray& content);

    // Changes as another device makes them (stamped with the seeding
    // client's id, so they reach change listeners): the folder or document
    // at the path takes a new name in the same folder, or goes with
    // everything below it. False when there is nothing at the path.
    bool renameItem(const QString& userName, const QString& path, const QString& newName);
    // The same, into another existing folder under a new (or the same) name.
    bool moveItem(const QString& userName, const QString& path, const QString& newParentPath,
                  const QString& newName);
    bool removeItem(const QString& userName, const QString& path);

    // Reading back.
    QString folderId(const QString& userName, const QString& path) const;    // empty when absent
    QString documentId(const QString& userName, const QString& path) const;  // empty when absent
    QByteArray fileContent(const QString& userName, const QString& path, bool* found = nullptr) const;
    QString fileMd5(const QString& userName, const QString& path) const;
    // "X-Client-Id" of the request that last changed the folder or document.
    QString lastClientId(const QString& userName, const QString& path) const;
    // Every folder and document below the path, relative to it, sorted;
    // folders end in "/": {"Documents/", "Documents/a.txt"}.
    QStringList tree(const QString& userName, const QString& path = QStringLiteral("vmos://")) const;

    struct Change
    {
        qint64 sequence;
        QString action;    // addFolder, replaceFolder, removeFolder, addEntry, replaceEntry, removeEntry
        QString folderId;  // the containing folder
        QString itemId;
        QString name;
        QString clientId;
        QString md5;             // a document's after the change (a removed one's before it)
        QStringList takenMd5s;   // the versions the change took away (see EmuChange)
        // For each version taken: its store, and what the client that made
        // this change had been shown of it before its request arrived.
        struct Taken
        {
            QString md5;
            QString documentId;
            EventStamp stored;       // invalid: stored before this emulator started
            QString storedBy;
            qint64 storedSequence;   // the change that announced it
            EventStamp lastLook;     // the taking client's last look that could show it (invalid: none)
            QString lookOf;          // "document", "folder" (its items) or "name"
            QString lookItem;        // the document's id, or the folder's
            QString lookShowed;      // the MD5 that look showed for the document; empty: none
            EventStamp told;         // when that client had read the change channel's answer with the store (invalid: never)
        };
        QList<Taken> taken;
        EventStamp request;          // when the request that made the change arrived
    };
    QList<Change> changes(const QString& userName) const;
    // Every user's changes after the one of this sequence number, oldest first.
    QList<Change> changesSince(qint64 sequence) const;

    // Shares. access is "read", "create" (uploads allowed) or "update"
    // (collaboration: renames and removals too). The path names a folder or
    // a document. Return the share's or the favourite's id, empty on failure.
    QString createWebShare(const QString& owner, const QString& path, const QString& name,
                           const QString& access = QStringLiteral("read"), const QString& password = QString());
    QString followWebShare(const QString& userName, const QString& webShareId);
    // The service drops the user's follow, as when the owner ends the share
    // or the service no longer keeps it; false when there is no such follow.
    bool dropFollow(const QString& userName, const QString& favoriteId);
    // Invites the user to follow the owner's share, as the owner's client
    // would; false when the share or the user is unknown.
    bool inviteToWebShare(const QString& owner, const QString& webShareId, const QString& userName,
                          const QString& message);
    // Invitations waiting in the user's lifestream.
    int invitationCount(const QString& userName) const;

    // The text the web site serves as "alert.txt" (empty by default).
    void setAlertText(const QByteArray& text);

    // ---- Client updates -------------------------------------------------
    //
    // The web site serves the client's release list at "sync/versions.xml"
    // (404 until one is set) and installation packages under
    // "sync/packages/<file name>", over HTTPS without authentication.
    void setVersionDocument(const QByteArray& document);
    QUrl versionDocumentUrl() const;
    // Publishes the package; gives its address.
    QUrl setUpdatePackage(const QString& fileName, const QByteArray& bytes);

    // ---- Drives ---------------------------------------------------------

    // A write-locked drive refuses changes with 403 and "X-Error-Code: 7101".
    void setWriteLocked(const QString& userName, const QString& sysname, bool locked);
    void setQuota(const QString& userName, const QString& sysname, qint64 quotaLimit);
    // The largest document the drive takes (reported with the drive's information).
    void setMaxFileSize(const QString& userName, const QString& sysname, qint64 bytes);
    // The quota becomes what is used: the next byte does not fit.
    void fillQuota(const QString& userName, const QString& sysname);
    qint64 usedBytes(const QString& userName, const QString& sysname) const;
    // The stored folders, documents and changes the requests have looked at
    // so far (see EmulatorModel::entriesVisited).
    qint64 entriesVisited() const;

    // ---- Faults ---------------------------------------------------------
    //
    // A fault applies to the next `count` authenticated requests that match:
    // `match` is a SOAP action ("login", "newFolder", ...), one of the REST
    // operations "folders", "folderpath", "upload" (multipart), "download",
    // the sharing requests by the client's action names ("createWebshare",
    // "webshareList", "followWebshare", "getFavorites", "getFavItem",
    // "downloadFromFavorite", "uploadToFavorite", "newFolderInFavorite",
    // "modifyFolderInFavorite", "renameDocumentInFavorite", "deleteFolderInFavorite",
    // "deleteDocumentInFavorite", "unFollowWebshare", "updateFavoritePassword",
    // "webshareInvite", "fetchLifeStream", "deleteLifeStream"),
    // "uploadSession" (the token of a segmented upload), "uploadSegment", "ports", any other
    // first path segment under "/v1/" ("users", "webshares", ...), the web
    // site's "alive", "register", "usernameCheck", "alert", or, when it begins
    // with "/", a prefix of the request path ("/v1/documents/"). Web-site
    // requests need no authentication and are matched all the same.
    // The first fault that matches wins; each match uses up one count.

    // Answers with the status instead; errorCode goes to "X-Error-Code".
    // An empty body gives a SOAP fault for SOAP actions and an error page for the rest.
    void failNext(const QString& match, int count, int status, const QString& errorCode = QString(),
                  const QByteArray& body = QByteArray());
    // The same for the requests of every client but sparedClient (its
    // X-Client-Id): another device's own requests pass.
    void failNextSparing(const QString& sparedClient, const QString& match, int count, int status);
    // Carries the request out, then answers with the status instead of the
    // real answer, as a service whose answer was lost on its way back.
    void failAfterNext(const QString& match, int count, int status);
    // Sends the head and half of the body of the real answer, then closes.
    void cutNext(const QString& match, int count);
    // Closes the connection at once without an answer. Qt sends a request
    // again (up to three times) when a connection closes before any answer,
    // so a client sees the failure only when every attempt is dropped.
    void dropNext(const QString& match, int count);
    // Answers after the delay (the request is carried out when it is answered).
    void delayNext(const QString& match, int count, int milliseconds);
    // Holds each matching request that `which` picks (by its target, the
    // path and query as on the request line, and its body) for the delay,
    // and lets `meanwhile` act as it arrives, before it is carried out:
    // another device's change that falls between two requests of one
    // client (two pages of a listing) over a slow network. A request
    // `which` passes over goes on at once and uses up no count.
    void betweenNext(const QString& match, int count, int milliseconds,
                     std::function<bool(const QByteArray& target, const QByteArray& body)> which,
                     std::function<void()> meanwhile);
    // Carries the request out at once and answers after the delay: the
    // answer tells the state of its arrival, though later requests are
    // carried out meanwhile (a listing that overtakes another request).
    void answerLateNext(const QString& match, int count, int milliseconds);
    // Never answers; the connection stays open until the client gives up.
    void withholdNext(const QString& match, int count);
    // Sends the real answer with one body byte (the middle one) inverted.
    void corruptNext(const QString& match, int count);
    // Sends the body of a download one slice (256 KiB) per `milliseconds`,
    // so that a client can act while a large one is still arriving.
    void paceNext(const QString& match, int count, int milliseconds);
    // Sends the real answer's status with the body `rewrite` makes of the
    // real body, as a proxy or captive portal on the way would. With
    // halfLength the head promises half of that body ("Content-Length"), the
    // whole body follows and the connection closes.
    void spoilNext(const QString& match, int count, std::function<QByteArray(const QByteArray&)> rewrite,
                   bool halfLength = false);
    void clearFaults();

    // ---- User directory -------------------------------------------------

    // The user's avatar picture, served as "documents/<id>/:avatar_x48.png/1"
    // and named in the user search ("queryUserDB"); gives its document id.
    QString setAvatar(const QString& userId, const QByteArray& picture);

    // ---- Segmented uploads ----------------------------------------------
    //
    // GET "users/<id>/session" answers a token between apostrophes; each
    // segment is a POST to "upload/<folder id>/" (a resumed one to
    // "upload/<folder id>/<document id>/<MD5 of the bytes held>") with
    // "Authorization: WRAP access_token=\"<token>\"", "X-Content-Range:
    // bytes first-last/total" and "Session-ID". A segment that is not the
    // last answers 201, the last 200 with the document's Atom entry.

    // Bytes received so far for uploads that have not completed.
    int openUploads() const;

    // ---- Change channel -------------------------------------------------
    //
    // "createPorts" registers a listener for the user's drives (and, with
    // the favourite listener, the shares the user follows and invitations
    // to the user) and answers a port URI (base URL + "ports/<token>"). A GET
    // of it answers at once with the changes since the previous poll
    // ("updateFolderTree", "updateFolderEntry", "updateUserFavoriteEntry",
    // "webshareInvite"), or waits for the next change, or after the poll
    // time-out answers an "error" message.

    void setPollTimeout(int milliseconds);  // 25000 by default
    // The change log keeps at most this many changes (20000 by default; past
    // it the older half goes): a long test keeps the emulator's memory flat.
    void setChangeLogLimit(int changes);
    int waitingPolls() const;
    // Forgets every port, as the service does when it is started again: a
    // poll of an old port answers 404, and whatever changed since its last
    // poll is never announced on it.
    void forgetPorts();
    // Forgets what earlier sessions left behind while keeping the accounts
    // and their files: the change log, the ports, what each client was shown
    // and told, the sign-in nonces, the upload and sign-on tokens, uploads
    // never finished and the request log. A process that runs many sessions
    // one after another with no client connected in between then holds no
    // more than the last one needs.
    void forgetHistory();

    // ---- Request log ----------------------------------------------------

    struct Request
    {
        QByteArray method;
        QByteArray path;     // as sent, still percent-encoded
        QString operation;   // SOAP action or REST operation; empty when unknown
        QString userName;    // empty when not authenticated
        QString clientId;
        QString userAgent;
        int status;          // 0 when no answer was sent
        // Everything the client put on the wire, for tests of its builders.
        QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
        QByteArray body;     // empty for bodies above 4 MiB, which are not kept
        QByteArray target;   // path and query as on the request line
        int connection;      // which accepted connection carried it (from 1)
    };
    QList<Request> requests() const;
    int requestCount(const QString& match) const;
    // Connections the API port has accepted since start().
    int acceptedConnections() const;
    void clearRequests();
    // The program turns the log off: it would grow for as long as it runs.
    void setRecordRequests(bool record);

signals:
    // Every request once it has been answered (or dropped).
    void requestHandled(const QString& operation, int status);

private:
    struct Fault;
    enum class FaultKind { Fail, FailAfter, Cut, Drop, Delay, Withhold, Corrupt, Pace, Spoil, Late, Between };
    void addFault(FaultKind kind, const QString& match, int count, int status, const QString& errorCode,
                  const QByteArray& body, int delay);

    void stateChanged();
    void poll(HttpConnection* connection, const HttpRequest& request, const QString& userId, int logIndex);
    QList<QByteArray> takeChanges(const QString& token, const QString& clientId);
    void deliverChanges();
    void handle(HttpConnection* connection, const HttpRequest& request);
    void process(HttpConnection* connection, const HttpRequest& request, const QString& userName,
                 const QString& operation, int logIndex, int cutBytes, int paceMsecs = 0,
                 const std::function<QByteArray(const QByteArray&)>& rewrite = {}, bool halfLength = false,
                 int lateMsecs = 0);
    void finish(HttpConnection* connection, HttpResponse response, int logIndex, const QString& operation);
    // The answer a Fail or FailAfter fault gives instead of the real one.
    static HttpResponse failureAnswer(const Fault& fault, const HttpRequest& request);
    // Carries an authenticated request out and gives its real answer.
    HttpResponse serve(const HttpRequest& request, const QString& userName, const QString& operation);
    QString operationOf(const HttpRequest& request) const;
    bool matches(const QString& match, const QString& operation, const QByteArray& path) const;

    HttpResponse serveSoap(const HttpRequest& request, const QString& userId, const QString& action);
    HttpResponse serveRest(const HttpRequest& request, const QString& userId, const QString& operation);
    HttpResponse folderPath(const QString& userId, const QStringList& segments);
    HttpResponse signOnToken(const QString& userId);
    HttpResponse upload(const HttpRequest& request, const QString& userId, const QString& folderId);
    HttpResponse download(const QString& userId, const QString& clientId, const QStringList& segments,
                          const QByteArray& range);
    HttpResponse serveWebSite(const HttpRequest& request, const QString& operation);
    HttpResponse uploadSession(const QString& userId, const QStringList& segments);
    HttpResponse uploadSegment(const HttpRequest& request, const QString& userId, const QStringList& segments);
    // The user of a segment's upload token (empty when unknown); the use keeps the token.
    QString useUploadToken(const QByteArray& authorization);
    // Stores an uploaded file (replacing one of the same name) and answers its Atom entry.
    HttpResponse storeUpload(const HttpRequest& request, const QString& folderId, const QString& name,
                             const QByteArray& bytes);
    HttpResponse storeUploadFile(const HttpRequest& request, const QString& folderId, const QString& name,
                                 const QString& path);
    // The answer to a stored upload: the document's entry, or the error.
    HttpResponse storedAnswer(EmuStatus status, const QString& documentId);

    QString resolveFolder(const QString& userName, const QString& path, QString* driveId,
                          QStringList* segments) const;

    EmulatorUsers::State& usersState();

    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<EmulatorUsers::State> users;
};

#endif // QUORVELEMULATOR_H
