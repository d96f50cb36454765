// How an answer of the service reaches its handler, and how a failed one is
// read and reported.

#include "api/quorvelunthreaded.h"

#include "api/lowdelay.h"
#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"
#include "api/transfererrors.h"
#include "api/transferstall.h"

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QNetworkReply>

namespace {

// Gives one field of a tag joined with '|': of "a|b", index 0 is "a", index 1 is "b" and index 2
// is an empty string. Only the upper end is checked, so the index must not be negative.
QString tagPart(const QString& tag, int index)
{
    const QStringList parts = tag.split(QLatin1Char('|'));
    return index < parts.size() ? parts.at(index) : QString();
}

// Compared with <=, so a counter that starts at 0 lets sixteen failures in a row (values 0 to 15)
// restart the channel at once; the seventeenth waits for the timer.
const int kPortsImmediateRetries = 15;

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

QuorvelRequest* QuorvelUnthreaded::getStoredRequest(QNetworkReply* reply)
{
    // A match is taken out of its list, not only looked up: from here on the caller holds the
    // request, and the same reply cannot be matched a second time.
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i)->hasReply(reply))
            return requests.takeAt(i);
    }
    // Listener requests are kept in a list of their own, so both have to be searched before a
    // reply counts as unknown.
    for (int i = 0; i < listenerRequests.size(); ++i) {
        if (listenerRequests.at(i)->hasReply(reply))
            return listenerRequests.takeAt(i);
    }
    if (reply)
        qDebug() << "request error: couldn't find request";
    return nullptr;
}

void QuorvelUnthreaded::finished(QNetworkReply* reply)
{
    // The connection that carried this answer is open and kept for the
    // next request: with low delay, a body sent whole (a SOAP query, a
    // folder creation) goes with its head instead of waiting ~40 ms for
    // the server's delayed acknowledgement of it.
    LowDelay::applyToOpenConnections();
    // The request leaves its list before any handler runs. A handler or receiver that walks the
    // lists, as onRemoteWatcherTimeout does, then cannot meet and abort the request being
    // answered.
    QuorvelRequest* request = getStoredRequest(reply);
    if (!request) {
        // Aborted, or dropped with its network access manager, which
        // disposes of the reply: not ours to touch.
        qWarning() << "Request not found";
        return;
    }
    // Marks whose answer the signals below carry, for as long as they run;
    // a receiver's nested event loop may answer another request meanwhile.
    struct Answering
    {
        // A reference to the member itself, so the destructor can write the earlier value back.
        QuorvelRequest*& slot;
        QuorvelRequest* before;
        // The old value is saved in the initializer list, before the body overwrites it. With A
        // being answered and B answered inside it, the slot goes from A to B and back to A.
        Answering(QuorvelRequest*& s, QuorvelRequest* r) : slot(s), before(s) { slot = r; }
        // Runs on both ways out below, so the error path needs no restoring of its own.
        ~Answering() { slot = before; }
    } answeringNow(answering, request);
    if (reply->error() != QNetworkReply::NoError) {
        // This path releases the reply and the request itself, hence the return before the
        // clean-up at the end.
        handleErrorOnRequest(reply, request);
        return;
    }
    qDebug() << "QuorvelUnthreaded::finished->" << request->requestType() << " Time: "
             << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz"));
    // Comes before the handler: a handler may find the answer unreadable and report a failure, and
    // that new count must not be wiped out afterwards.
    resetErrorCountersAfterAnswer(request->requestType());
    // The handlers of the port channel call deleteLater on the request themselves; the second call
    // below is harmless, as Qt deletes the object once.
    dispatchAnswer(reply, request);
    // The request lets go of the reply first, so it does not keep a pointer to an object that is
    // about to be deleted.
    request->clearReply();
    reply->deleteLater();
    // The outcome is delivered: the request is freed (see NetworkManager
    // for the rule every holder follows).
    request->deleteLater();
}

void QuorvelUnthreaded::resetErrorCountersAfterAnswer(int requestType)
{
    // The counters measure failures in a row: one answer proves the
    // connection, so a passing glitch is not held against it forever.
    timeOutErrorCounter = 0;
    // The two channel counters are cleared apart. A new port that is granted (22) while its polls
    // (23) keep failing clears only its own counter, so the failing polls still add up to the
    // limit.
    if (requestType == 22)
        createPortsErrorCounter = 0;
    else if (requestType == 23)
        sendPortUriErrorCounter = 0;
}

void QuorvelUnthreaded::dispatchAnswer(QNetworkReply* reply, QuorvelRequest* request)
{
    // The numbers are the request types that reportFailure switches on as well; a new type needs
    // an entry in both places. The body can be read from the reply only once, so each case leaves
    // that to a single reader.
    switch (request->requestType()) {
    case 1: handleLoginResponse(reply, request); break;
    case 2: handlePopMessageResponse(reply, request); break;
    case 3: handleGetFolderXMLResponse(reply, request); break;
    case 4: handleQueryFolderResponse(reply, request); break;
    case 5: handleFolderFolderListResponse(reply, request); break;
    case 6: handleNewFolderResponse(reply, request); break;
    case 7:
    // Success is told through the request's own signal alone, and the body is not looked at.
    // Failures of 7 and 8 go the same way, through sendFailed.
    case 8: request->emitSuccess(); break;
    case 9:
    case 10: handleUploadResponse(reply, request); break;
    case 11: handleUploadToFavoriteResponse(reply, request); break;
    // Types 12 and 31 share this success signal but not their failure signal: 12 fails with
    // fileCreateFailed, 31 with fileSaveFailed.
    case 12: emit fileCreated(); break;
    case 13: handleGetDriveInfoResponse(reply, request); break;
    case 14: emit getRequestLoaded(reply->readAll()); break;
    case 15: handleModifyFolderResponse(reply, request); break;
    case 16: handleRenameDocumentResponse(reply, request); break;
    case 17: request->sendDownloadSuccess(); break;
    case 18:
    case 19: handleDeleteResponse(reply, request); break;
    case 20: handleGetStreamsResponse(reply, request); break;
    // Nothing is told to anyone for 21 and 39; finished() still releases the reply and the
    // request.
    case 21: break;
    case 22: handleCreatePortsResponse(reply, request); break;
    case 23: handleSendPortURIResponse(reply, request); break;
    case 24: handleDownloadUpdateResponse(reply, request); break;
    case 25: handleGetFavoritesResponse(reply, request); break;
    case 26: handleGetFavItemResponse(reply, request); break;
    case 27: handleUpdateFavoritePasswordResponse(reply, request); break;
    case 28: handleGetConfigXmlResponse(reply, request); break;
    case 29: handleGetAllConfigXmlResponse(reply, request); break;
    case 30: handleGetFolderDeviceListResponse(reply, request); break;
    case 31: emit fileCreated(); break;
    case 32: handleLifeStreamResponse(reply, request); break;
    case 33: handleCreateAccountResponse(reply, request); break;
    case 34: {
        const QByteArray body = reply->readAll();
        // The whole body has to match byte for byte. Any other text, even "available" with a line
        // break after it, ends as a failure with both flags false, meaning neither lost nor
        // occupied.
        if (body == "occupied")
            emit veriFyUsernameFailed(false, true);
        else if (body == "available")
            emit verifyUsernameSuccess();
        else
            emit veriFyUsernameFailed(false, false);
        break;
    }
    case 35: handleFollowWebshareResponse(reply, request); break;
    case 36: handleUnFollowWebshareResponse(reply, request); break;
    case 37: handleCreateWebshareResponse(reply, request); break;
    case 38: handleWebshareListResponse(reply, request); break;
    case 39: break;
    case 40: handleCheckDeviceName(reply, request); break;
    case 41: emit deviceXmlLoaded(reply->readAll()); break;
    case 42: handleWebshareInviteResponse(reply, request); break;
    case 43: handleQueryUserDBResponse(reply, request); break;
    case 44: handleGetAvatarResponse(reply, request); break;
    case 45: emit deletedFromLifeStream(); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Error answers

QString QuorvelUnthreaded::getSOAPError(const QByteArray& body)
{
    // An error page that cannot be read is read as its text.
    QDomDocument document;
    // The result is not checked on purpose of the fallbacks below: when neither an error nor a
    // title element is found, the body itself becomes the error text.
    GuardedXml::parse(body, GuardedXml::Kind::Answer, &document);
    const QDomNodeList errors = document.elementsByTagName(QStringLiteral("error"));
    const QDomNodeList titles = document.elementsByTagName(QStringLiteral("title"));
    // Exactly one error element counts. With none or several, the title or the plain text decides.
    if (errors.size() == 1) {
        const QDomElement error = errors.at(0).toElement();
        bool ok = false;
        const int code = error.attribute(QStringLiteral("code")).toInt(&ok);
        if (error.hasAttribute(QStringLiteral("description")))
            qDebug() << "TEXT" << error.text();
        // The code is returned as text because callers compare it with strings such as "403" or
        // "409". A missing or non-numeric code gives "0", and the element's description goes to
        // the log only.
        return QString::number(ok ? code : 0);
    }
    if (titles.isEmpty()) {
        // Only the part before the first NUL byte is used, so that a body "Not Found" with a NUL
        // and more behind it still equals the text reportFailure compares with.
        const int nul = body.indexOf('\0');
        return QString::fromLatin1(nul < 0 ? body : body.left(nul));
    }
    bool ok = false;
    // For an HTML error page whose title starts with the status: "409 Conflict" gives "409", while
    // "Error" is cut to "Err", is no number and gives "0".
    const int status = titles.at(0).toElement().text().left(3).toInt(&ok);
    return QString::number(ok ? status : 0);
}

// Reads the "number" attribute, where getSOAPError reads "code": for an error with code 500 and
// number 7030 this returns 7030 and the other "500". -1 stands for no number, whether the body is
// unreadable, has no single error element or lacks the attribute.
int QuorvelUnthreaded::getSOAPErrorCode(const QByteArray& body)
{
    QDomDocument document;
    if (!GuardedXml::parse(body, GuardedXml::Kind::Answer, &document))
        return -1;
    const QDomNodeList errors = document.elementsByTagName(QStringLiteral("error"));
    if (errors.size() != 1)
        return -1;
    const QDomElement error = errors.at(0).toElement();
    bool ok = false;
    const int code = error.attribute(QStringLiteral("code")).toInt(&ok);
    // Here ok only decides about logging; a missing code does not stop the number from being read.
    if (ok)
        qDebug() << "CODE ERROR" << code << error.attribute(QStringLiteral("description"));
    qDebug() << "TEXT" << error.text();
    // toInt sets ok anew, so the check after it is about the number alone.
    const int number = error.attribute(QStringLiteral("number")).toInt(&ok);
    if (!ok)
        return -1;
    qDebug() << "error number" << number;
    return number;
}

bool QuorvelUnthreaded::isAccessDenied(QNetworkReply::NetworkError code)
{
    // Qt reports the service's "403 Forbidden" as ContentAccessDenied.
    return code == QNetworkReply::ContentAccessDenied;
}

bool QuorvelUnthreaded::isCredentialsRefused(QNetworkReply::NetworkError code)
{
    // A 401 that our digest did not satisfy.
    return code == QNetworkReply::AuthenticationRequiredError;
}

// ---------------------------------------------------------------------------
// Failure mapping

void QuorvelUnthreaded::handleAccessDenied(QNetworkReply* reply, QuorvelRequest* request,
                                           const QString& errorText, bool& driveWriteLocked,
                                           bool& authenticationFailure)
{
    const int code = request->requestType();
    const QString tag = request->tag();
    const bool avatar = tag.contains(QStringLiteral("avatar"));

    // Captures by reference: setting the flag here sets the variable of handleErrorOnRequest,
    // which passes it on to reportFailure.
    auto deniedLikeContentError = [&]() {
        authenticationFailure = true;
        if (errorText == QLatin1String("403"))
            qWarning() << "(403)Forbidden request: " << tag;
        qDebug() << "UnknownContentError->" << errorText;
    };

    // For these requests a 403 is taken as a refusal of the credentials, unlike the refusal of a
    // single item further down.
    if (code == 27 || code == 35 || avatar) {
        deniedLikeContentError();
        return;
    }
    // A followed share has its own signal, sent with the first tag part, before the general
    // failure is reported. The flag is set whether or not the request is for a favorite.
    if (code == 25 || code == 26 || code == 2) {
        if (request->isFavorite())
            emit favoriteAuthenticationFailure(tagPart(tag, 0), errorText);
        qWarning() << "ContentOperationNotPermittedError(Favorite)::Access denied->" << errorText;
        deniedLikeContentError();
        return;
    }
    bool ok = false;
    // Without the header the value is empty, toInt fails and ok is false, so the denial is taken
    // as one of this item only.
    const int xErrorCode = reply->rawHeader("X-Error-Code").toInt(&ok);
    if (ok && xErrorCode == 7101) {
        qDebug() << "The drive is write-locked!";
        // Only this flag is raised, not the authentication one, so the caller can tell a locked
        // drive from refused credentials.
        driveWriteLocked = true;
    } else {
        // Refused access to this one item: a failure of that item only. The
        // authentication flag stops every folder, so it is kept for an
        // answer that refuses the credentials themselves (see below).
        qDebug() << "Access to this item refused";
    }
    qWarning() << "ContentOperationNotPermittedError::Access denied->" << errorText;
}

void QuorvelUnthreaded::handleErrorOnRequest(QNetworkReply* reply, QuorvelRequest* request)
{
    const QString tag = request->tag();
    // Reading empties the reply, so the body is kept: both parsers below need it.
    const QByteArray body = reply->readAll();
    QString errorText = getSOAPError(body);
    const int faultNumber = getSOAPErrorCode(body);
    const QNetworkReply::NetworkError networkError = reply->error();
    const int code = request->requestType();

    qWarning().noquote() << "QuorvelUnthreaded: Request error: " << ("\"" + tag + "\"") << "|"
                         << reply->errorString() << " Error number: " << int(networkError);
    qWarning().noquote() << "QuorvelUnthreaded: ErrorCode: " << ("\"" + errorText + "\"")
                         << " | Req: " << code;

    bool internetConnectionLost = false;
    bool driveWriteLocked = false;
    bool sslFailure = false;
    bool authenticationFailure = false;

    // A cut answer came from the service: a failure of its own, not a lost
    // connection. Nor is a request the service left unanswered until it was
    // given up: its caller tries it again after its back-off.
    const bool cut = TransferErrors::isCutAnswer(reply);
    if (cut)
        qWarning() << "QuorvelUnthreaded: the answer was cut short:" << tag;
    const bool givenUp = TransferStall::isGivenUp(reply);
    if (givenUp)
        errorText = TransferStall::givenUpText();
    // A cut or given-up answer is switched as NoError and lands in default. None of the four flags
    // is set then, and timeOutErrorCounter stays as it is, whatever network error Qt reported.
    switch (cut || givenUp ? QNetworkReply::NoError : networkError) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProtocolUnknownError:
        internetConnectionLost = true;
        qWarning() << "CU:TimeOutError" << reply->errorString();
        // One failure raises the counter to 1 and stays quiet; a second without an answer between
        // them makes it 2 and emits the signal. The lost flag, however, is passed on from the
        // first failure.
        ++timeOutErrorCounter;
        if (timeOutErrorCounter > 1) {
            qDebug() << "QuorvelUnthreaded: Having problem connecting, check internetconnection!";
            emit internetConnectionDown();
        }
        break;
    case QNetworkReply::SslHandshakeFailedError:
        sslFailure = true;
        qWarning() << "CU:SslHandshakeFailedError" << reply->errorString();
        break;
    case QNetworkReply::ContentAccessDenied:
        handleAccessDenied(reply, request, errorText, driveWriteLocked, authenticationFailure);
        break;
    case QNetworkReply::AuthenticationRequiredError: {
        // Our digest was refused: the session's credentials are no longer
        // good. Followed shares report through their own signal, and a
        // sign-in reports its own failure. A host that was never given the
        // digest has refused nothing of ours: no reason to sign out.
        authenticationFailure = true;
        // A type 1 request tagged "true" is a renewal of the session, not a sign-in. Its refusal
        // therefore does emit authenticateError, while a refused sign-in leaves the telling to
        // loginFailed.
        const bool signIn = code == 1 && tag != QLatin1String("true");
        // Has to be asked first: the branches after it announce that our credentials were refused,
        // which only a host that received them can do. The authentication flag is set in all three
        // cases.
        if (!isCredentialHost(reply->url())) {
            qDebug() << "Authentication asked by a host without our credentials";
        } else if (request->isFavorite()) {
            emit favoriteAuthenticationFailure(tagPart(tag, 0), errorText);
        } else if (!signIn) {
            emit authenticateError();
            qDebug() << "Can't authenticate user, need a relogin";
        }
        qWarning() << "AuthenticationRequiredError::Access denied->" << errorText;
        break;
    }
    // Here the error text decides: only the exact "already exists" sentence sets the
    // authentication flag, a "403" is just logged.
    case QNetworkReply::UnknownContentError:
        if (errorText == QLatin1String("403"))
            qWarning() << "(403)Forbidden request: " << tag;
        else if (errorText == QLatin1String("Document already exists, access denied."))
            authenticationFailure = true;
        qDebug() << "UnknownContentError->" << errorText;
        break;
    default:
        qDebug() << "default fail" << errorText;
        break;
    }

    {
        // Saved and put back by hand, since a receiver's nested event loop may report another
        // failure meanwhile and the outer value must hold again afterwards.
        const bool before = answeringCut;
        answeringCut = cut;
        reportFailure(request, internetConnectionLost, driveWriteLocked, sslFailure, authenticationFailure,
                      errorText, faultNumber);
        answeringCut = before;
    }

    // Released only after the report, which still uses the request and hands it to receivers of
    // favoriteListFailed. deleteLater leaves the deletion to the event loop.
    reply->deleteLater();
    request->clearReply();
    request->deleteLater();
}

// Drains the reply; a caller that needs the raw bytes or has to change them first, as
// handleSendPortURIResponse does, reads them itself and uses the other overload.
bool QuorvelUnthreaded::readAnswer(QNetworkReply* reply, QuorvelRequest* request, GuardedXml::Kind kind,
                                   QDomDocument* document)
{
    return readAnswer(reply->readAll(), request, kind, document);
}

// On false the failure has already been reported through the request's usual failure signals, so
// the caller must simply return and not report it again.
bool QuorvelUnthreaded::readAnswer(const QByteArray& body, QuorvelRequest* request, GuardedXml::Kind kind,
                                   QDomDocument* document)
{
    QString why;
    if (GuardedXml::parse(body, kind, document, &why))
        return true;
    reportUnreadableAnswer(request, why);
    return false;
}

// An answer that arrived but cannot be read is reported with all flags false and no fault number:
// neither the connection nor the credentials are blamed. For the port requests this leads to a new
// port through restartPortsAfterError.
void QuorvelUnthreaded::reportUnreadableAnswer(QuorvelRequest* request, const QString& why)
{
    qWarning().noquote() << "QuorvelUnthreaded: unreadable answer to \"" + request->actionName() + "\": " + why;
    reportFailure(request, false, false, false, false, unreadableAnswerText(), -1);
}

// Common end of failed replies and unreadable answers. Where a request has its own failure signal,
// that one is sent before the shared signal of the client. Apart from the port cases, releasing
// the request is left to the caller.
void QuorvelUnthreaded::reportFailure(QuorvelRequest* request, bool lost, bool driveWriteLocked,
                                      bool sslFailure, bool authenticationFailure,
                                      const QString& errorText, int faultNumber)
{
    const QString tag = request->tag();
    const int code = request->requestType();
    // Told for as long as the failure signals below run (nested answers
    // set and restore their own).
    struct LostFlag
    {
        // Works like the marker in finished(): the flag is set for the length of this call and put
        // back on every way out.
        bool& slot;
        bool before;
        LostFlag(bool& s, bool value) : slot(s), before(s) { slot = value; }
        ~LostFlag() { slot = before; }
    } lostNow(answeringLost, lost);
    switch (code) {
    case 1:
        qDebug() << "QuorvelUnthreaded: it was a login error->" << errorText;
        // An aborted login ends without any signal.
        if (request->isAborted())
            break;
        if (request->tag() == QLatin1String("true")) {
            // A renewal that failed is a failure: the session is not renewed.
            emit touchedLoginFailed(lost, errorText, sslFailure);
        } else {
            // Done before the signal, so that a receiver that signs in again from its slot starts
            // after the reset. A failed renewal does not reset the manager.
            resetNetworkAccessManager();
            emit loginFailed(lost, errorText, sslFailure);
        }
        break;
    case 2:
        qDebug() << "it was a POPMESSAGE error";
        break;
    case 3:
        qDebug() << "it was a folderXML error";
        emit folderXMLFailed(lost);
        break;
    case 4:
    case 5: {
        qDebug() << "it was a folderList error";
        // The request's own signal tells its caller apart from every other
        // user of the client's shared listing signals.
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        const QStringList parts = tag.split(QLatin1Char('|'));
        // The third tag part chooses the shared signal: "a|b|true" gives vexloFolderNotFound,
        // whatever the cause, and anything else folderListFailed. The size check keeps shorter
        // tags from being read past their end.
        if (parts.size() >= 3 && parts.at(2) == QLatin1String("true"))
            emit vexloFolderNotFound();
        else
            emit folderListFailed(lost, false, authenticationFailure);
        break;
    }
    case 6: {
        qDebug() << "it was a newfolder error";
        // Two ways to learn that the folder exists: fault number 7030, which counts only if the
        // connection was not lost, or the text "409", which getSOAPError takes from an error code
        // or a page title.
        const bool exists = (!lost && faultNumber == 7030) || errorText == QLatin1String("409");
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        emit folderCreateFailed(lost, exists);
        break;
    }
    case 7:
        qDebug() << "it was a move folder error";
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        break;
    case 8:
        qDebug() << "it was a move file error";
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        break;
    case 9:
    case 10:
    case 11: {
        qDebug() << "QuorvelUnthreaded: upload error->" << errorText;
        ThrottledDevice* device = request->throttledDevice();
        // Opening the device tells a local failure from one of the service. If there is no device
        // or it does not open, the cause is replaced by "Could not open file" and all flags are
        // false, even when the connection was lost.
        if (device && device->open(QIODevice::ReadOnly)) {
            device->close();
            // The device is gone before the signals run, so the pointer above must not be used
            // after this, and receivers do not find the device still in place.
            request->deleteDevice();
            request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
            emit uploadFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        } else {
            const QString cannotOpen = QStringLiteral("Could not open file");
            request->sendFailed(false, false, false, cannotOpen);
            request->deleteDevice();
            emit uploadFailed(false, false, false, cannotOpen);
        }
        break;
    }
    case 12:
        qDebug() << "it was a createDocument error";
        emit fileCreateFailed(lost, driveWriteLocked);
        break;
    case 13:
        qDebug() << "it was a driveInfo error";
        emit driveInfoFailed(lost, tagPart(tag, 0), tagPart(tag, 1));
        break;
    case 14:
        qDebug() << "it was a GET error";
        emit getFailed(lost, sslFailure);
        break;
    case 15:
    case 16:
        qDebug() << "it was an rename error!";
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        emit renameFailed(lost);
        break;
    case 17:
        qDebug() << "QuorvelUnthreaded: it was an download error: " << errorText;
        request->sendDownloadFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        emit downloadFailed(lost, false);
        break;
    case 18:
    case 19: {
        qDebug() << "it was a remove error";
        // Either the text or fault number 7020 will do, but never on a lost connection. Callers
        // can thus treat an item that is already gone differently from one that could not be
        // removed.
        const bool notFound = !lost
                              && (errorText == QLatin1String("Not Found")
                                  || errorText == QLatin1String("Document not found")
                                  || faultNumber == 7020);
        request->sendFailed(lost, driveWriteLocked, authenticationFailure, errorText);
        emit pathRemoveFailed(lost, driveWriteLocked, notFound);
        break;
    }
    case 22:
        qDebug() << "QuorvelUnthreaded: it was a CREATEPORTS error: " << tagPart(tag, 1);
        restartPortsAfterError(request, lost);
        break;
    case 23:
        qDebug() << "it was a sendPortURI error";
        restartPortsAfterError(request, lost);
        break;
    case 24:
        qDebug() << "QuorvelUnthreaded: download error->" << errorText;
        // The update file is removed before the signal, so a receiver that starts the download
        // again from its slot does not lose the new file to this call.
        removeUpdateFile();
        emit downloadUpdateFailed(lost, false);
        break;
    case 25:
        qDebug() << "QuorvelUnthreaded: GETFAVORITES error";
        // The write-lock flag is not passed on for favorites; false takes its place in types 25
        // and 26.
        request->sendFailed(lost, false, authenticationFailure, errorText);
        emit favoriteListFailed(lost, false, authenticationFailure, request);
        break;
    case 26:
        qDebug() << "it was a getfavoriteitems error";
        request->sendFailed(lost, false, authenticationFailure, errorText);
        emit favoriteItemsFailed(lost, false, authenticationFailure,
                                 errorText == QLatin1String("Not Found"));
        break;
    case 27:
        qDebug() << "QuorvelUnthreaded: UPDATEFAVORITEPASSWORD error: " << tag;
        emit favoritePasswordChangedFailed(tag, lost, errorText);
        break;
    case 28:
        qDebug() << "it was a GETCONFIGXML error";
        emit getConfigXmlFailed();
        break;
    case 31:
        qDebug() << "it was a saveDocument error";
        emit fileSaveFailed(errorText);
        break;
    case 32:
        qDebug() << "it was a GETLIFESTREAM error";
        break;
    case 33:
        qDebug() << "it was a CREATEACCOUNT error";
        // The service's texts are compared whole and with case, so a failure with any other text
        // leaves both flags false.
        emit createAccountFailed(lost, errorText == QLatin1String("USERNAME_OCCUPIED"),
                                 errorText == QLatin1String("EMAIL_NOT_UNIQUE"));
        break;
    case 34:
        qDebug() << "it was a VERIFYUSERNAME error";
        emit veriFyUsernameFailed(lost, errorText == QLatin1String("occupied"));
        break;
    case 35:
        qDebug() << "it was a FOLLOWWEBSHARE error";
        emit followWebshareFailed(lost, errorText == QLatin1String("WebShare not found!"),
                                  authenticationFailure,
                                  errorText == QLatin1String("The WebShare is already added as a favorite"));
        break;
    case 36:
        qDebug() << "it was a UNFOLLOWWEBSHARE error";
        emit unFollowWebshareFailed(lost);
        break;
    case 37:
        qDebug() << "it was a CREATEWEBSHARE error";
        emit createWebshareFailed(lost, errorText);
        break;
    case 38:
        qDebug() << "it was a WEBSHARELIST error";
        emit loadWebsharesFailed(lost, errorText);
        break;
    case 40:
        qDebug() << "CU: it was a checkdevicename error";
        emit checkDeviceNameFailed();
        break;
    case 42:
        qDebug() << "it was a WEBSHAREINVITE error";
        emit webshareInviteFailed(lost, errorText);
        break;
    case 43:
        qDebug() << "QuorvelUnthreaded: it was a QUERYUSERDB error: " << tag;
        emit queryUserDBFailed(lost, tag, errorText);
        break;
    case 44:
        emit getAvatarFailed();
        break;
    case 45:
        qDebug() << "it was a DELETELIFESTREAM error";
        break;
    // Types without a case of their own, such as 29, 30 and 41, end here with a log line and no
    // signal.
    default:
        qDebug() << "Unknown request action: " << code;
        break;
    }
}

// Keeps the change channel going after a failed createPorts (22) or poll (23): a new port at once
// while failures are few, after a pause when the connection is lost or the limit is passed. The
// old port is not polled again.
void QuorvelUnthreaded::restartPortsAfterError(QuorvelRequest* request, bool internetConnectionLost)
{
    // A failed listener request is never sent again; nothing else holds it.
    request->deleteLater();
    if (portsStopped) {
        qWarning() << "handleErrorOnRequest: CREATEPORTS: ports is stopped!";
        return;
    }
    // A port the service no longer knows (it was started again) took
    // whatever changed since its last answer with it.
    portsBroken = true;
    // Still valid after deleteLater above, because the deletion waits for the event loop.
    const QString tag = request->tag();
    // Both kinds of request put the drives in the same places: createPorts tags a fixed word,
    // drive and library drive, and a poll its URI, drive and library drive.
    const QString drive = tagPart(tag, 1);
    const QString libraryDrive = tagPart(tag, 2);
    auto retryLater = [this]() {
        // Called without arguments, createPorts keeps the stored drive and user ids. The wait is
        // portsRetryMsecs, whatever the log texts say, and with this as context the timer does not
        // fire once the object is gone.
        QTimer::singleShot(portsRetryMsecs, this, [this]() { createPorts(); });
    };

    if (request->requestType() == 22) {
        // A lost connection returns before the counter is raised, so being offline does not use up
        // the immediate retries of createPorts.
        if (internetConnectionLost) {
            qWarning() << "QuorvelUnthreaded: CreatePorts: Connection lost: Trying to connect again in 15 secs...";
            emit internetConnectionDown();
            retryLater();
            return;
        }
        if (createPortsErrorCounter <= kPortsImmediateRetries) {
            qWarning() << "QuorvelUnthreaded: CreatePorts:Creating new port!";
            createPorts(drive, libraryDrive, userId);
        } else {
            qWarning() << "QuorvelUnthreaded: CreatePorts: createPortsErrorCounter > 15";
            // Set back to 16 and raised to 17 below on each further failure, so the counter stays
            // past the limit without growing on. Only an answer to createPorts brings it back to
            // 0.
            createPortsErrorCounter = kPortsImmediateRetries + 1;
            retryLater();
        }
        ++createPortsErrorCounter;
        return;
    }

    // Unlike in the createPorts branch, a lost connection does count here, since all three ways
    // reach the increment at the end.
    if (internetConnectionLost) {
        qWarning() << "QuorvelUnthreaded: SendPortURI: Connection lost: Trying to connect again in 15 secs...";
        emit internetConnectionDown();
        retryLater();
    } else if (sendPortUriErrorCounter <= kPortsImmediateRetries) {
        qWarning() << "QuorvelUnthreaded: SendPortURI: Creating new port!";
        createPorts(drive, libraryDrive, userId);
    } else {
        qWarning() << "QuorvelUnthreaded: SendPortURI: sendPortUriErrorCounter > 15";
        sendPortUriErrorCounter = kPortsImmediateRetries + 1;
        // Past the limit the connection is announced as down even though this failure was not a
        // lost one; the createPorts branch only waits in that case.
        emit internetConnectionDown();
        retryLater();
    }
    ++sendPortUriErrorCounter;
}
