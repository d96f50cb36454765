#ifndef CLOUDXML_H
#define CLOUDXML_H

#include <QDateTime>
#include <QString>

// Reading helpers shared by the parsers of the service's XML answers.
namespace CloudXml {

// The service's time form: "yyyy-MM-ddTHH:mm:ssZ", no fractions. Anything
// else gives a null time.
QDateTime timeAsWritten(const QString& text);

// The same form read as UTC and given back in local time.
QDateTime timeUtcToLocal(const QString& text);

} // namespace CloudXml

#endif // CLOUDXML_H
