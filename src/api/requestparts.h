#ifndef REQUESTPARTS_H
#define REQUESTPARTS_H

#include "foundation/utils/utility.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Outside text on its way into a request: names, ids, passwords and messages
// come from users, other users and the service, and must not change the
// shape of the XML body or the URL they are put into.
namespace RequestParts {

// Element text.
inline QString xmlText(const QString& value)
{
    return Utility::escapeXml(value);
}

// A value inside a double-quoted attribute.
inline QString xmlAttr(const QString& value)
{
    return Utility::escapeXml(value).replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// One segment of a URL path; "/" and every other reserved byte encoded
// unless listed in keep.
inline QString pathPart(const QString& value, const QByteArray& keep = QByteArray())
{
    return QString::fromUtf8(QUrl::toPercentEncoding(value, keep));
}

} // namespace RequestParts

#endif // REQUESTPARTS_H
