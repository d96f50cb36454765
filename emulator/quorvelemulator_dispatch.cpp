// Serving: the route table, authentication, faults on the way, and the
// hand-over to the operation families.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

namespace {

// How a request path is matched in the route table.
enum class Match { Exact, Prefix, PrefixAndSuffix };

// One row of the route table. The operation name is what the rest of the class works with: it
// selects the authentication, is matched by faults, and appears in the log and in requestHandled.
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

// Tried only after SOAP posts and avatar paths have been ruled out, so an avatar path wins over
// the rows here.
const Route kLateRoutes[] = {
    { "GET", Match::Prefix, "/v1/documents/", "", "download" },
    { "POST", Match::Prefix, "/v1/upload/", "", "uploadSegment" },
    { "GET", Match::PrefixAndSuffix, "/v1/users/", "/session", "uploadSession" },
};

// The array size is deduced, so tables of different lengths share this function and need no end
// marker. An empty result means that no row matched.
template <size_t N>
QString routeOf(const Route (&routes)[N], const QByteArray& method, const QByteArray& path)
{
    for (const Route& route : routes) {
        // An empty method string starts with its terminating zero, which makes the first test
        // false and lets any method through.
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

// Names the operation in a fixed order: main table, SOAP action, avatar, late table, shares, then
// the bare resource name. An empty result makes handle() answer 404 before it asks for
// credentials.
QString QuorvelEmulator::operationOf(const HttpRequest& r) const
{
    const QByteArray path = r.path();
    QString operation = routeOf(kRoutes, r.method, path);
    if (!operation.isEmpty())
        return operation;
    // Outside /v1 only the rows of the first table are known, so everything else there stays
    // nameless.
    if (!path.startsWith("/v1/") && path != "/v1")
        return QString();
    if (r.method == "POST" && (path == "/v1/" || path == "/v1")) {
        QByteArray action = r.header("soapaction").trimmed();
        // The action header may come with or without quotes. The size test keeps a lone quote
        // character from counting as both the opening and the closing one.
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

// These operations need no digest login and are answered by serveWebSite() instead of serve(). A
// new route that should work without credentials must be listed here as well as in the table;
// userauth is not listed and so does require the login.
static bool isWebSiteOperation(const QString& operation)
{
    return operation == QLatin1String("alive") || operation == QLatin1String("register")
            || operation == QLatin1String("usernameCheck") || operation == QLatin1String("alert")
            || operation == QLatin1String("frontEnd") || operation == QLatin1String("versionList")
            || operation == QLatin1String("updatePackage");
}

// Takes a request through logging, the secure-port check, authentication and the faults, in that
// order, and then to process(). Faults therefore reach only requests that have passed the earlier
// checks, while the refused ones are logged too.
void QuorvelEmulator::handle(HttpConnection* connection, const HttpRequest& request)
{
    const QString operation = operationOf(request);
    int logIndex = -1;
    // With recording off the index stays -1, which later steps and finish() take to mean that
    // there is no entry to update. The status starts at 0 and is filled in when the answer goes
    // out.
    if (d->recordRequests) {
        logIndex = d->log.size();
        d->log.append(Request{ request.method, request.path(), operation, QString(),
                               QString::fromUtf8(request.header("X-Client-Id")),
                               QString::fromUtf8(request.header("User-Agent")), 0,
                               // A spooled body is a view of a file that goes with the
                               // request: the log keeps none of it.
                               request.headers, request.spool ? QByteArray() : request.body,
                               request.target, request.connection });
    }

    QString userName;
    const bool webSite = isWebSiteOperation(operation);
    if (!request.secure && operation != QLatin1String("alive")) {
        // The plain-HTTP port serves only the reachability check.
        finish(connection, answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404)), logIndex, operation);
        return;
    }
    // A token that leads to no account ends in a 401 without a digest challenge, since digest
    // credentials would not help here.
    if (operation == QLatin1String("uploadSegment")) {
        // Segments carry the upload token instead of digest credentials.
        const QString uid = useUploadToken(request.header("Authorization"));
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
        // The callback supplies the stored secret for a user name, or an empty one if the account
        // is unknown. The user name is filled in by the check and is used from here on. A stale
        // result is passed on in the challenge, which tells the client to retry with the new nonce
        // instead of asking for the password again.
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

    // The first fault that fits decides what happens, since each case leaves the method. A fault
    // with 2 remaining acts on two matching requests; the third goes on to the next fitting fault
    // or to normal handling.
    for (Fault& f : d->faults) {
        if (f.remaining <= 0 || !matches(f.match, operation, request.path()))
            continue;
        if (!f.sparedClient.isEmpty() && QString::fromUtf8(request.header("X-Client-Id")) == f.sparedClient)
            continue;
        if (f.kind == FaultKind::Between && f.which && !f.which(request.target, request.body))
            continue;
        // Counted only after all filters have passed, so requests of the spared client, or ones
        // that the which test rejects, do not use the fault up.
        --f.remaining;
        switch (f.kind) {
        case FaultKind::Fail:
            finish(connection, failureAnswer(f, request), logIndex, operation);
            return;
        case FaultKind::FailAfter: {
            const HttpResponse failure = failureAnswer(f, request);
            // Web site operations are not served by serve(), and a poll could park the connection
            // that is about to get the failure, so for both only the failure is sent. For the
            // rest, stateChanged() has to be called here because finish() does so only for a
            // status below 300.
            if (!isWebSiteOperation(operation) && operation != QLatin1String("ports")) {
                (void)serve(request, userName, operation);
                // What it changed is announced: only its answer is lost.
                stateChanged();
            }
            finish(connection, failure, logIndex, operation);
            return;
        }
        // Bypasses finish(), so the log entry keeps status 0, and the signal is emitted here with
        // 0 to let listeners know the request is over.
        case FaultKind::Drop:
            connection->drop();
            emit requestHandled(operation, 0);
            return;
        // The client is left waiting: no answer, no signal, and the log entry stays at status 0.
        case FaultKind::Withhold:
            return;
        case FaultKind::Between:
            // Acts once this request's turn is over (it may change the
            // faults); the request is then held as a delayed one.
            if (f.meanwhile)
                QTimer::singleShot(0, this, f.meanwhile);
            [[fallthrough]];
        // The request is served only when the time is up and so sees the state of that later
        // moment. It is captured by value because the reference is valid only during this call,
        // and the guard covers a client that leaves meanwhile.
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
        // The fault's delay is used here as the pace of sending, not as a wait before serving.
        case FaultKind::Pace:
            process(connection, request, userName, operation, logIndex, -1, f.delay);
            return;
        // The opposite of Delay: the request is served now and its changes take effect at once,
        // but the answer is held back.
        case FaultKind::Late:
            process(connection, request, userName, operation, logIndex, -1, 0, {}, false, f.delay);
            return;
        case FaultKind::Spoil: {
            // Copied: the rewrite may run after the fault list changed.
            const auto rewrite = f.rewrite;
            process(connection, request, userName, operation, logIndex, -1, 0, rewrite, f.halfLength);
            return;
        }
        }
    }
    process(connection, request, userName, operation, logIndex, -1);
}

// Serves the request and then distorts the answer as the fault asks. A cut of 1 ends the body
// halfway, 2 corrupts the byte in the middle, and other values leave it whole. The remaining
// arguments set the sending pace, a rewrite of the body and a late answer.
void QuorvelEmulator::process(HttpConnection* connection, const HttpRequest& request, const QString& userName,
                              const QString& operation, int logIndex, int cut, int paceMsecs,
                              const std::function<QByteArray(const QByteArray&)>& rewrite, bool halfLength,
                              int lateMsecs)
{
    HttpResponse response;
    if (isWebSiteOperation(operation)) {
        response = serveWebSite(request, operation);
    } else {
        // A poll leaves here because poll() sends its own answer, perhaps much later. The cut,
        // pace, rewrite and lateness below therefore do not apply to it.
        if (operation == QLatin1String("ports") && request.method == "GET") {
            EmuAccount* account = d->model.accountByName(userName);
            poll(connection, request, account ? account->userId : QString(), logIndex);
            return;
        }
        response = serve(request, userName, operation);
    }
    // Integer division: a body of 1001 bytes is cut after 500. Corrupting needs at least one byte,
    // hence the size test.
    if (cut == 1)
        response.cutAfterBodyBytes = response.bodySize() / 2;
    else if (cut == 2 && response.bodySize() > 0)
        response.corruptAt = response.bodySize() / 2;
    response.paceMsecs = paceMsecs;
    if (rewrite) {
        QByteArray body = response.body;
        // A body kept in a file is read into memory, limited to the part that was to be sent. The
        // file name is then cleared so that the rewritten bytes are what the response carries.
        if (!response.bodyFile.isEmpty()) {
            QFile file(response.bodyFile);
            if (file.open(QIODevice::ReadOnly) && file.seek(response.bodyOffset))
                body = file.read(response.bodyLength);
            response.bodyFile.clear();
        }
        response.body = rewrite(body);
        // Announces half of what is sent: 100 bytes go out with a length of 50. The connection
        // must close afterwards, or the surplus bytes would be read as the start of the next
        // answer.
        if (halfLength) {
            response.setHeader("Content-Length", QByteArray::number(response.body.size() / 2));
            response.closeAfterBody = true;
        }
    }
    // The response is already complete and is captured by value. The log status, the signal and
    // the announcement all wait too, because they happen in finish(), and none of them happens if
    // the client has gone.
    if (lateMsecs > 0) {
        QPointer<HttpConnection> guard(connection);
        QTimer::singleShot(lateMsecs, this, [this, guard, response, logIndex, operation]() {
            if (guard)
                finish(guard, response, logIndex, operation);
        });
        return;
    }
    finish(connection, response, logIndex, operation);
}

HttpResponse QuorvelEmulator::serve(const HttpRequest& request, const QString& userName, const QString& operation)
{
    EmuAccount* account = d->model.accountByName(userName);
    const QString uid = account ? account->userId : QString();
    // The changes this request makes carry its arrival.
    d->model.setRequestStarted(request.started);
    HttpResponse response = request.method == "POST" && (request.path() == "/v1/" || request.path() == "/v1")
                                ? serveSoap(request, uid, operation)
                                : serveRest(request, uid, operation);
    // Cleared again so that changes made later outside a request, such as those by putFile(), do
    // not carry this request's arrival. An early return between the two calls would break that.
    d->model.setRequestStarted(EventStamp());
    return response;
}

// Builds the answer a fault calls for. A body given by the fault wins; otherwise a SOAP request
// gets a SOAP fault and anything else an HTML page, so the client receives the format it expects.
HttpResponse QuorvelEmulator::failureAnswer(const Fault& f, const HttpRequest& request)
{
    const bool soap = request.method == "POST" && (request.path() == "/v1/" || request.path() == "/v1");
    HttpResponse r;
    r.status = f.status;
    if (!f.body.isEmpty()) {
        r.body = f.body;
        // The content type follows from the first character alone: a body starting with an angle
        // bracket is sent as XML, any other as plain text.
        r.setHeader("Content-Type", f.body.startsWith('<') ? kXml : "text/plain; charset=utf-8");
    } else if (soap) {
        // The fault number is 7000 if no code was given. A code that is not a number becomes 0
        // here, while the header below still carries its text.
        r.body = EmulatorAnswers::soapFault(f.errorCode.isEmpty() ? 7000 : f.errorCode.toInt(), f.status,
                                            QString::fromLatin1(HttpResponse::reasonPhrase(f.status)));
        r.setHeader("Content-Type", "text/xml; charset=utf-8");
    } else {
        r.body = EmulatorAnswers::errorPage(f.status);
        r.setHeader("Content-Type", "text/html; charset=utf-8");
    }
    if (!f.errorCode.isEmpty())
        r.setHeader("X-Error-Code", f.errorCode.toUtf8());
    return r;
}

// Completes an answer: records the status, announces changes, sends the response and emits the
// signal. The connection must still exist, so callers that waited on a timer test their guard
// first.
void QuorvelEmulator::finish(HttpConnection* connection, HttpResponse response, int logIndex,
                             const QString& operation)
{
    // The upper bound matters for delayed answers, because forgetHistory() may have emptied the
    // log in the meantime.
    if (logIndex >= 0 && logIndex < d->log.size())
        d->log[logIndex].status = response.status;
    // Every success counts as a possible change, plain reads included. The extra delivery this can
    // cause is harmless: deliverChanges() finds nothing new and puts the polls back.
    if (response.status < 300)
        stateChanged();
    connection->respond(response);
    emit requestHandled(operation, response.status);
}
