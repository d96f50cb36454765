/*
 * Fetches a sign-on token and then opens a web page, with or without it. The reply's finished
 * signal and the timer race each other, and both end in finish, which acts once: it builds the
 * address, hands it to the desktop, emits opened and schedules the object for deletion. The client
 * is the parent, so a pending link goes away with it.
 */
#include "gui/tabs/signonlink.h"
#include "gui/widgets/linkopener.h"

#include "api/quorvelunthreaded.h"

#include <QDebug>
#include <QNetworkReply>

namespace {

const int kHeaderBytes = 6;
const int kPaddingPosition = 32;
const int kPaddingLength = 8;

QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

SignOnLink* SignOnLink::open(QuorvelUnthreaded* client, const QString& userName, Page page,
                             const QString& key, int timeoutMs, const QString& language)
{
    auto* link = new SignOnLink(client, userName, page, key, language);
    QString address = client->getHost() + QStringLiteral("userauth");
    link->reply = client->httpGet(address);
    if (!link->reply) {
        // Without a reply the page opens at once. The returned link is already due for deletion
        // and lasts only until the event loop runs again.
        link->finish(QString());
        return link;
    }
    connect(link->reply.data(), &QNetworkReply::finished, link, &SignOnLink::onFinished);
    link->timer.setSingleShot(true);
    connect(&link->timer, &QTimer::timeout, link, [link]() {
        qDebug() << "SignOnLink: no sign-on token in time, opening the page without it";
        if (link->reply) {
            // abort emits finished, so the connection is cut first; otherwise onFinished would
            // handle the aborted reply as well.
            link->reply->disconnect(link);
            link->reply->abort();
            link->reply->deleteLater();
        }
        link->finish(QString());
    });
    link->timer.start(timeoutMs);
    return link;
}

SignOnLink::SignOnLink(QuorvelUnthreaded* client, const QString& userName, Page page,
                       const QString& key, const QString& language)
    : QObject(client)
    , webSiteRoot(client->webSiteRoot())
    , userName(userName)
    , page(page)
    , key(key)
    , language(language)
{
}

void SignOnLink::onFinished()
{
    QString token;
    if (reply) {
        if (reply->error() == QNetworkReply::NoError)
            token = tokenFromAnswer(reply->readAll());
        else
            qDebug() << "SignOnLink: the sign-on token failed:" << reply->error();
        reply->deleteLater();
    }
    finish(token);
}

void SignOnLink::finish(const QString& token)
{
    if (done)
        return;
    done = true;
    timer.stop();
    const QUrl url = pageUrl(webSiteRoot, userName, token, page, key, language);
    // Where no browser opens it, the user is told the address without the
    // token, which stays out of sight as it stays out of the log.
    LinkOpener::open(url, nullptr, pageUrl(webSiteRoot, userName, QString(), page, key, language));
    emit opened(url);
    deleteLater();
}

QString SignOnLink::tokenFromAnswer(const QByteArray& body)
{
    if (body.size() <= kHeaderBytes)
        return QString();
    QByteArray text = body.mid(kHeaderBytes);
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    QString token = QString::fromLatin1(text);
    // Checked after the cut at the zero byte, since 32 + 8 = 40 characters are needed. A text of
    // 48 characters gives a token of 40: the first 32 and the last 8.
    if (token.size() < kPaddingPosition + kPaddingLength)
        return QString();
    token.remove(kPaddingPosition, kPaddingLength);
    return token;
}

QUrl SignOnLink::pageUrl(const QString& webSiteRoot, const QString& userName,
                         const QString& token, Page page, const QString& key,
                         const QString& language)
{
    QByteArray address = webSiteRoot.toUtf8();
    if (!address.endsWith('/'))
        address += '/';
    address += encoded(language) + '/';
    // The query has to come before the "#" part. User "a b", token "x" and key "Docs" on SyncPage
    // give en/?u=a%20b&has=x#sync:/Docs after the root.
    if (!token.isEmpty())
        address += "?u=" + encoded(userName) + "&has=" + encoded(token);
    if (page == SyncPage)
        address += "#sync:/" + encoded(key);
    else if (page == FollowingPage)
        address += "#following:/" + encoded(key);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}
