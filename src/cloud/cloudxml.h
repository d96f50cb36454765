#ifndef CLOUDXML_H
#define CLOUDXML_H

#include <QDateTime>
#include <QString>

// Reading helpers shared by the parsers of the service's XML answers.
namespace CloudXml {

// The service's time form: "yyyy-MM-ddTHH:mm:ssZ", no fractions. Anything
// else gives a null time.
inline QDateTime timeAsWritten(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The same form read as UTC and given back in local time.
inline QDateTime timeUtcToLocal(const QString& text)
{
    QDateTime time = timeAsWritten(text);
    if (!time.isValid())
        return time;
    time.setTimeSpec(Qt::UTC);
    return time.toLocalTime();
}

} // namespace CloudXml

#endif // CLOUDXML_H
