// Sign-in and account operations of the API client: signing in and renewing
// the sign-in, account creation and the user-name check on the web site, the
// device-name check, the alert text, update packages, avatars and the user
// search.

#include "api/quorvelunthreaded.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"
#include "foundation/utils/wholewrite.h"

#include <QDebug>
#include <QDomDocument>
#include <QNetworkReply>
#include <QSslSocket>
#include <QUrl>

namespace {

// Goes out both in the SOAP login body and in the sign-up form. login() puts it between XML tags
// without escaping, so it must not contain characters such as "<" or "&".
const QString kClientName = QStringLiteral("Quorvel Sync");

// One key=value pair of a form body. Every byte outside the unreserved set
// is encoded, "+" too: a form reader takes a bare "+" for a space.
QByteArray formPair(const QString& key, const QString& value)
{
    // "a&b+c" becomes "a%26b%2Bc", so a literal "=" or "&" in the finished body is always a
    // separator and never part of a value.
    return QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

// Shared path of the plain GET calls: the action name labels the request. The url is taken by
// value, so whatever httpGet does to it does not reach the caller's string.
QuorvelRequest* QuorvelUnthreaded::getAs(const QString& action, QString url)
{
    QNetworkReply* reply = httpGet(url);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(action, reply, nullptr);
    registerRequest(request);
    return request;
}

QString QuorvelUnthreaded::webSiteRoot() const
{
    return webSite.toString();
}

// ---------------------------------------------------------------------------
// Sign-in

QuorvelRequest* QuorvelUnthreaded::login(const QString& user, const QString& password,
                                         const QString& touch)
{
    qWarning().noquote() << "LOGIN->SSLSUPP:"
                         << (QSslSocket::supportsSsl() ? "true" : "false") << " host: "
                         << ('"' + host + '"');
    // The login body names only the client, so the user and password are handed over here, before
    // the request is made.
    setCredentials(user, password);
    QuorvelRequest* request = soapRequest(
        QStringLiteral("login"),
        QStringLiteral("<login><client>") + kClientName + QStringLiteral("</client></login>"));
    // Only the exact text "true" marks a renewal; "1" or "TRUE" counts as a plain sign-in. The tag
    // is how handleLoginResponse tells the two apart later, and a renewal leaves the connect
    // status alone.
    if (touch == QLatin1String("true"))
        request->setTag(touch);
    else
        emit connectStatus(1);
    return request;
}

void QuorvelUnthreaded::handleLoginResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    if (request->isAborted())
        return;
    // Cleared for both kinds of sign-in and before the body is parsed, so it is false even if the
    // answer turns out unreadable.
    portsStopped = false;
    // A renewal ends here without reading the body, so the CloudProfile keeps what the earlier
    // sign-in put there.
    if (request->tag() == QLatin1String("true")) {
        emit touchedLoginSuccess();
        return;
    }
    QString why;
    // Fills the shared profile from the answer. Status 2 must come after it, so that listeners are
    // told of a connection only once the profile has been read; on failure the reason goes to
    // reportUnreadableAnswer instead.
    if (!CloudProfile::instance()->readLoginResponse(reply->readAll(), &why)) {
        reportUnreadableAnswer(request, why);
        return;
    }
    emit connectStatus(2);
}

// ---------------------------------------------------------------------------
// Account creation and the user-name check (web site)

QuorvelRequest* QuorvelUnthreaded::createAccount(const QString& firstName, const QString& lastName,
                                                 const QString& userName, const QString& password,
                                                 const QString& email,
                                                 const QString& signupLocation)
{
    // A list keeps the pairs in the order written here. The values given as constants are the same
    // for every account.
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("human"), QStringLiteral("human")},
        {QStringLiteral("firstname"), firstName},
        {QStringLiteral("lastname"), lastName},
        {QStringLiteral("username"), userName},
        {QStringLiteral("password"), password},
        {QStringLiteral("email"), email},
        {QStringLiteral("signup_location"), signupLocation},
        {QStringLiteral("client"), kClientName},
        {QStringLiteral("gender"), QStringLiteral("m")},
        {QStringLiteral("EULA"), QStringLiteral("1")},
    };
    QByteArray body;
    for (const auto& pair : pairs) {
        // The body is empty only before the first pair, since formPair returns at least "=" even
        // for empty input. So the "&" stands between pairs and never in front.
        if (!body.isEmpty())
            body += '&';
        body += formPair(pair.first, pair.second);
    }
    // The path is appended without a slash of its own, so the site root has to end in one.
    QNetworkReply* reply = httpPost(webSiteRoot() + QStringLiteral("register/remote"), body, 1);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(QStringLiteral("createAccount"), reply, nullptr);
    registerRequest(request);
    return request;
}

void QuorvelUnthreaded::handleCreateAccountResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(request);
    const QByteArray body = reply->readAll();
    // The whole body is compared byte for byte: a different case or a trailing newline falls
    // through to the last branch. The second flag means the user name is occupied, the third that
    // the email is in use, and all false is any other failure.
    if (body == "SUCCESS")
        emit createAccountSuccess();
    else if (body == "<p>USERNAME_OCCUPIED</p>")
        emit createAccountFailed(false, true, false);
    else if (body == "<p>EMAIL_NOT_UNIQUE</p>")
        emit createAccountFailed(false, false, true);
    else
        emit createAccountFailed(false, false, false);
}

QuorvelRequest* QuorvelUnthreaded::verifyUsername(const QString& userName)
{
    // Encoding keeps the name a single parameter: "a&b" is sent as "a%26b". The encoded form is
    // plain ASCII, so fromUtf8 loses nothing.
    return getAs(QStringLiteral("verifyUsername"),
                 webSiteRoot() + QStringLiteral("ajax/username_check.php?username=")
                     + QString::fromUtf8(QUrl::toPercentEncoding(userName)));
}

// ---------------------------------------------------------------------------
// Device names, alert text, update packages, avatars, user search

QuorvelRequest* QuorvelUnthreaded::checkDeviceTaken(QString url)
{
    return getAs(QStringLiteral("checkDeviceTaken"), url);
}

void QuorvelUnthreaded::handleCheckDeviceName(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    // Without a readable document no signal is sent from here.
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    qDebug() << document.toString(1);
    emit deviceListToCheck(document.documentElement());
}

QuorvelRequest* QuorvelUnthreaded::popMessage(QString url)
{
    return getAs(QStringLiteral("POPMESSAGE"), url);
}

void QuorvelUnthreaded::handlePopMessageResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(request);
    QByteArray body = reply->readAll();
    // Text ends at the first NUL byte, so "Hi\0xyz" is shown as "Hi".
    const int nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    QString message = QString::fromUtf8(body);
    // The tag is dropped, not turned into a line break: "one<br/>two" becomes "onetwo". Other
    // spellings, such as "<br>", stay in the text.
    message.remove(QStringLiteral("<br/>"), Qt::CaseSensitive);
    emit popAlertMessageRecieved(message);
}

// There is one updateFile, one updateReply and one failure flag, so a new call takes them over
// from an earlier download. Returns null when the save file cannot be opened, and then no request
// is registered.
QuorvelRequest* QuorvelUnthreaded::downloadUpdate(const QString& url, const QString& savePath)
{
    // QFile must not be renamed while open, so the close comes before setFileName.
    updateFile.close();
    updateWriteFailed = false;
    updateFile.setFileName(savePath);
    // Truncate empties an existing file at that path as soon as the open succeeds, before any byte
    // has arrived.
    if (!updateFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Problem opening save file '" << savePath << "' for download\n";
        // Nothing of ours is at that path: forget it, so that no clean-up
        // deletes a file that was there before.
        updateFile.setFileName(QString());
        return nullptr;
    }
    QString target = url;
    QNetworkReply* reply = httpGet(target);
    updateReply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    connect(reply, &QNetworkReply::downloadProgress, this,
            &QuorvelUnthreaded::downloadUpdateSlotProgress);
    connect(reply, &QNetworkReply::readyRead, this, &QuorvelUnthreaded::slotReadyReadUpdate);
    // A server that stops sending does not hold the update for ever: its
    // registration arms the stall rule, and given up, it ends as a failed
    // download.
    auto* request = new QuorvelRequest(QStringLiteral("downloadupdate"), reply, nullptr);
    // The path travels with the request because the handler clears the name in updateFile before
    // it reports success.
    request->setTag(savePath);
    registerRequest(request);
    return request;
}

void QuorvelUnthreaded::handleDownloadUpdateResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    qDebug() << "handleDownloadResponse " << request->tag();
    qDebug() << "Downloaded file size: " << reply->size();
    // Only the reply of the current download may add to the file. What is still unread is written
    // here, and the flush brings out a late disk error before success is reported.
    if (reply == updateReply && updateFile.isOpen()) {
        const QByteArray rest = reply->readAll();
        if (!WholeWrite::write(updateFile, rest) || !WholeWrite::flush(updateFile))
            updateWriteFailed = true;
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 990 in the file the download counts as failed. Without a
    // Content-Length header there is nothing to compare, and the check is skipped.
    if (announced.isValid() && announced.toLongLong() != updateFile.size())
        updateWriteFailed = true;
    updateReply = nullptr;
    if (updateWriteFailed) {
        // The error text is read before the removal, whose own file operations could replace it.
        qWarning() << "QuorvelUnthreaded: the update could not be written whole:" << updateFile.errorString();
        removeUpdateFile();
        emit downloadUpdateFailed(false, false);
        return;
    }
    updateFile.close();
    // The finished package is handed over to the receiver of the signal. With the name forgotten,
    // a later clean-up through updateFile cannot delete it.
    updateFile.setFileName(QString());
    emit updateFileDownloaded(request->tag());
}

QuorvelRequest* QuorvelUnthreaded::getAvatar(const QString& documentId)
{
    // No id means no request, so callers must expect null.
    if (documentId.isEmpty())
        return nullptr;
    // A slash in the id is encoded as "%2F", which keeps the id one segment of the path.
    return getAs(QStringLiteral("getAvatar"),
                 host + QStringLiteral("documents/")
                     + QString::fromUtf8(QUrl::toPercentEncoding(documentId))
                     + QStringLiteral("/:avatar_x48.png/1"));
}

void QuorvelUnthreaded::handleGetAvatarResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(request);
    const QByteArray picture = reply->readAll();
    // Emits the signal that shares its name with the request method; the argument, bytes instead
    // of a QString, picks the overload. The bytes are passed on undecoded, even when empty.
    emit getAvatar(picture);
}

QuorvelRequest* QuorvelUnthreaded::queryUserDB(const QString& query)
{
    // Asks for one page only, at most 100 entries from the start, sorted by title. The query is
    // the one part from outside, so it is escaped to keep "<" or "&" from breaking the XML.
    const QString body = QStringLiteral("<queryUserDB>"
                                        "<offset>0</offset><count>100</count>"
                                        "<ascending>true</ascending><order>title</order>"
                                        "<group id=\"17179869184\" />"
                                        "<query>")
                         + Utility::escapeXml(query)
                         + QStringLiteral("</query></queryUserDB>");
    QuorvelRequest* request = soapRequest(QStringLiteral("queryUserDB"), body);
    // The tag holds the unescaped query, so the handler can send the results together with the
    // text they answer.
    request->setTag(query);
    return request;
}

void QuorvelUnthreaded::handleQueryUserDBResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    emit queryUserDBSuccess(document.documentElement(), request->tag());
}
