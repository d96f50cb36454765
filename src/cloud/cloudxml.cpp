#include "cloud/cloudxml.h"

namespace {

const QString kTimeForm = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// The number of `count` ASCII digits at text[at], or -1.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

namespace CloudXml {

QDateTime timeAsWritten(const QString& text)
{
    // A listing holds four times per file: the form as the service writes
    // it is read by hand, which costs a small part of the general format
    // parser. Anything else (and a time the local zone skips) goes to that
    // parser, so every text reads as it always did.
    if (text.size() == 20 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')
        && text.at(19) == QLatin1Char('Z')) {
        const int year = digitsAt(text, 0, 4);
        const int month = digitsAt(text, 5, 2);
        const int day = digitsAt(text, 8, 2);
        const int hour = digitsAt(text, 11, 2);
        const int minute = digitsAt(text, 14, 2);
        const int second = digitsAt(text, 17, 2);
        const QDate date(year, month, day);
        const QTime time(hour, minute, second);
        if (year > 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0 && date.isValid()
            && time.isValid()) {
            const QDateTime made(date, time);
            if (made.isValid() && made.date() == date && made.time() == time)
                return made;
        }
    }
    return QDateTime::fromString(text, kTimeForm);
}

QDateTime timeUtcToLocal(const QString& text)
{
    QDateTime time = timeAsWritten(text);
    if (!time.isValid())
        return time;
    time.setTimeSpec(Qt::UTC);
    return time.toLocalTime();
}

} // namespace CloudXml
