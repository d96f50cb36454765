#include "api/servicesite.h"

#include "foundation/utils/constants.h"

namespace {

const char kAlivePath[] = "/v1/alive";

// The API root of another server than the service's own: its URL, or an
// empty one for the service's API roots and for text that names no host.
QUrl otherServer(const QString& apiRoot)
{
    const QUrl url(apiRoot, QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty() || url.scheme().isEmpty())
        return QUrl();
    for (const QString& own : {QV_API_HOST, QUrl(QV_API_ROOT_TEST).host(), QUrl(QV_API_ROOT_DEV).host()}) {
        if (host == own)
            return QUrl();
    }
    return url;
}

// The server's scheme, host and port with the path; never its user info.
QUrl onServer(const QUrl& server, const QString& path)
{
    QUrl url;
    url.setScheme(server.scheme());
    url.setHost(server.host());
    url.setPort(server.port());
    url.setPath(path);
    return url;
}

} // namespace

namespace ServiceSite {

QString webSiteRoot(const QString& apiRoot)
{
    const QUrl server = otherServer(apiRoot);
    if (server.isEmpty())
        return QV_WEB_ROOT;
    return onServer(server, QStringLiteral("/")).toString();
}

QUrl aliveUrl(const QString& apiRoot)
{
    const QUrl server = otherServer(apiRoot);
    if (server.isEmpty())
        return QUrl(QStringLiteral("http://") + QV_WEB_SITE_HOST + QLatin1String(kAlivePath));
    return onServer(server, QLatin1String(kAlivePath));
}

} // namespace ServiceSite
