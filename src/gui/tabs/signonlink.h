#ifndef SIGNONLINK_H
#define SIGNONLINK_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;
class QuorvelUnthreaded;

// Opens a page of the web front end with the user already signed in: a
// sign-on token is fetched from the API's "userauth" and handed to the page
// in its query. The fetch does not block the window: the page opens when the
// token has come, or without a token when the fetch failed, gave nothing or
// took longer than the time-out. Every value in the address is
// percent-encoded, and the token is never written to the log. The object
// deletes itself once the page is opened.
class SignOnLink : public QObject
{
    Q_OBJECT

public:
    static const int DefaultTimeoutMs = 15000;

    // The pages: a folder of the user's own, a followed share, or the
    // front end's start page (no folder).
    enum Page { SyncPage, FollowingPage, FrontPage };

    // Starts the fetch; key names the folder on the page and is taken now,
    // so that the folder may go away meanwhile. opened() tells when the
    // desktop was asked to show the page.
    static SignOnLink* open(QuorvelUnthreaded* client, const QString& userName, Page page,
                            const QString& key, int timeoutMs = DefaultTimeoutMs,
                            const QString& language = QStringLiteral("en"));

    // The page's address on the web site root ("https://host/"), in the
    // language's folder of the site; no query when the token is empty.
    static QUrl pageUrl(const QString& webSiteRoot, const QString& userName, const QString& token,
                        Page page, const QString& key,
                        const QString& language = QStringLiteral("en"));
    // The token in the body of a "userauth" answer: 6 bytes of header, text
    // up to the first zero byte, and 8 characters of padding at position 32
    // taken out. "" for a body too short to hold one.
    static QString tokenFromAnswer(const QByteArray& body);

signals:
    void opened(QUrl url);

private:
    SignOnLink(QuorvelUnthreaded* client, const QString& userName, Page page, const QString& key,
               const QString& language);
    void onFinished();
    void finish(const QString& token);

    QString webSiteRoot;
    QString userName;
    Page page;
    QString key;
    QString language;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    bool done = false;
};

#endif // SIGNONLINK_H
