/*
 * Builds addresses by joining fixed roots to percent-encoded values, and HTML by joining tags to
 * escaped text; the functions keep no state and can be called in any order.
 */
#include "gui/dialogs/sharinglinks.h"

#include "foundation/utils/constants.h"

#include <QUrl>

namespace SharingLinks {

QString facebookRoot()
{
    return QStringLiteral("https://www.facebook.com");
}

QString twitterRoot()
{
    return QStringLiteral("https://twitter.com");
}

QString fileShareName(const QString& fileName)
{
    // Searches the whole string, so pass a bare file name: a dot in a folder name would count too.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString encode(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString shareLink(const QString& owner, const QString& shareName)
{
    return QV_WEBSHARE_ROOT + encode(owner) + QLatin1Char('/') + encode(shareName);
}

QString facebookPost(const QString& link, const QString& description)
{
    // The link is encoded a second time as a query value: its "%20" becomes "%2520" and decodes
    // back to "%20".
    return facebookRoot() + QStringLiteral("/sharer.php?u=") + encode(link) + QStringLiteral("&t=")
        + encode(description);
}

QString twitterPost(const QString& message)
{
    return twitterRoot() + QStringLiteral("/intent/tweet?text=") + encode(message);
}

QString richLink(const QString& url, const QString& text)
{
    return QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">")
        + text.toHtmlEscaped() + QStringLiteral("</a>");
}

QString richText(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // Folded first, so that a "\r\n" pair gives one <br>.
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

} // namespace SharingLinks
