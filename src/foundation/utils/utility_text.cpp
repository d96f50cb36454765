/*
 * Formats sizes, durations, dates and cloud paths for display, and escapes text for XML. Both size
 * functions share one scaling loop, so number and unit agree. Translated texts go through trObject
 * under the "QObject" context. The XML functions build on each other: attribute escaping starts
 * from plain escaping, and unescaping reverses the plain form, not the extra attribute references.
 */
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomNode>
#include <QPainter>
#include <QTextStream>

namespace {

const char *const sizeUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
// Decimals by unit, in step with sizeUnits: both tables need a row for a new unit, since
// lastSizeUnit is taken from this one.
const int sizeDecimals[] = {0, 0, 1, 2, 2, 3, 3, 3, 4};
const int lastSizeUnit = int(sizeof(sizeDecimals) / sizeof(sizeDecimals[0])) - 1;

// Divides by 1024 while the value is above 1024 and returns the unit index.
// Stops at the largest unit instead of reading past the table.
int scaleToUnit(double &bytes)
{
    int unit = 0;
    // Exactly 1024 is not divided: 1024 bytes show as "1024 B", while 5242880 goes through 5120 to
    // 5 and shows as "5.0 MB".
    while (bytes > 1024 && unit < lastSizeUnit) {
        bytes /= 1024;
        ++unit;
    }
    return unit;
}

QString trObject(const char *text)
{
    // The text arrives in a variable, which the translation tools cannot read, so the callers mark
    // their literals with QT_TRANSLATE_NOOP.
    return QCoreApplication::translate("QObject", text);
}

void appendPart(QString &result, const QString &part)
{
    if (!result.isEmpty())
        result += QLatin1String(", ");
    result += part;
}

int boundingWidth(QPainter *painter, int width, const QString &text)
{
    // Without a wrap flag the text stays on its line and the result can exceed the given width,
    // which is what elidedText tests for.
    return painter->boundingRect(QRect(0, 0, width, 100), Qt::AlignLeft | Qt::AlignTop, text).width();
}

} // namespace

QString Utility::readableFileSize(double bytes)
{
    const int unit = scaleToUnit(bytes);
    return QString::number(bytes, 'f', sizeDecimals[unit]) + QLatin1Char(' ')
           + QLatin1String(sizeUnits[unit]);
}

double Utility::readableFileSizeValue(double bytes)
{
    scaleToUnit(bytes);
    return bytes;
}

QString Utility::readableTime(qint64 seconds, bool rounding)
{
    if (rounding) {
        // Whole minutes, halves rounded up.
        const qint64 rest = seconds % 60;
        // 89 seconds become 60, and 90 become 120.
        seconds = rest < 30 ? seconds - rest : seconds - rest + 60;
    }

    struct Unit {
        qint64 length;
        const char *one;
        const char *many;
    };
    // Largest unit first, because each round leaves the remainder to the next: 90061 gives "1 Day,
    // 1 Hour, 1 Minute, 1 Second".
    static const Unit units[] = {
        {86400, QT_TRANSLATE_NOOP("QObject", "1 Day"), QT_TRANSLATE_NOOP("QObject", "%1 Days")},
        {3600, QT_TRANSLATE_NOOP("QObject", "1 Hour"), QT_TRANSLATE_NOOP("QObject", "%1 Hours")},
        {60, QT_TRANSLATE_NOOP("QObject", "1 Minute"), QT_TRANSLATE_NOOP("QObject", "%1 Minutes")},
    };

    QString result;
    for (const Unit &unit : units) {
        const qint64 n = seconds / unit.length;
        if (n > 0) {
            seconds -= n * unit.length;
            appendPart(result, n == 1 ? trObject(unit.one) : trObject(unit.many).arg(n));
        }
    }
    if (seconds > 0) {
        appendPart(result, seconds == 1 ? trObject(QT_TRANSLATE_NOOP("QObject", "1 Second"))
                                        : trObject(QT_TRANSLATE_NOOP("QObject", "%1 Seconds")).arg(seconds));
    } else if (result.isEmpty()) {
        // Reached for zero and for negative input. With rounding, anything below 30 seconds also
        // ends here, as "0 Minutes".
        result = rounding ? trObject(QT_TRANSLATE_NOOP("QObject", "%1 Minutes")).arg(0)
                          : trObject(QT_TRANSLATE_NOOP("QObject", "%1 Seconds")).arg(0);
    }
    return result;
}

qint64 Utility::msecsBetween(const QDateTime &a, const QDateTime &b)
{
    // Works on the date and clock fields, without regard to time zones. From 23:59:59 to 00:00:01
    // the next day it is 86400000 - 86398000, so 2000.
    const qint64 days = a.date().daysTo(b.date());
    const qint64 ta = a.time().msecsSinceStartOfDay();
    const qint64 tb = b.time().msecsSinceStartOfDay();
    return qAbs(days * 86400000 + (tb - ta));
}

QString Utility::elidedText(const QString &text, int width, QPainter *painter)
{
    if (boundingWidth(painter, width, text) <= width)
        return text;
    QString candidate;
    // Tries the longest cut first, then one character less each time. If nothing fits, the last
    // candidate is the bare "..", returned even when it is too wide.
    for (int k = text.length() - 1; k >= 0; --k) {
        candidate = text.left(k) + QLatin1String("..");
        if (boundingWidth(painter, width, candidate) <= width)
            break;
    }
    return candidate.isEmpty() ? QStringLiteral("..") : candidate;
}

QString Utility::escapeXml(const QString &text)
{
    QString result = text;
    // The ampersand goes first; later it would also hit the entities added below and turn "&lt;"
    // into "&amp;lt;".
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return result;
}

QString Utility::escapeXmlAttribute(const QString &text)
{
    QString result = escapeXml(text);
    result.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    // A parser turns raw tabs and line ends in an attribute into spaces; as character references
    // they survive.
    result.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    result.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    result.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return result;
}

QString Utility::unescapeXml(const QString &text)
{
    // "&amp;" goes last: replacing it first would turn an escaped "&lt;"
    // (stored as "&amp;lt;") into "<" instead of back into "&lt;".
    QString result = text;
    result.replace(QLatin1String("&lt;"), QLatin1String("<"));
    result.replace(QLatin1String("&gt;"), QLatin1String(">"));
    result.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return result;
}

// Title, content and type are inserted as given, so the caller has to pass them already escaped.
QString Utility::createAtomEntry(const QString &title, const QString &content, const QString &contentType)
{
    return QLatin1String("<atom:entry xmlns:atom=\"http://www.w3.org/2005/Atom\">")
           + QLatin1String("<atom:title>") + title + QLatin1String("</atom:title>")
           + QLatin1String("<atom:content type=\"") + contentType + QLatin1String("\">") + content
           + QLatin1String("</atom:content>") + QLatin1String("</atom:entry>");
}

QString Utility::relativeDateTimeText(const QDateTime &dateTime)
{
    // Counts calendar days, not spans of 24 hours: at 23:00, a time two hours ahead is already
    // "Tomorrow".
    const qint64 days = QDate::currentDate().daysTo(dateTime.date());
    const QString clock = dateTime.toString(QStringLiteral("hh:mm"));
    if (days == 0)
        return trObject(QT_TRANSLATE_NOOP("QObject", "Today")) + QLatin1Char(' ') + clock;
    if (days == 1)
        return trObject(QT_TRANSLATE_NOOP("QObject", "Tomorrow")) + QLatin1Char(' ') + clock;
    return dateTime.toString(QStringLiteral("dd/MM hh:mm"));
}

QDebug operator<<(QDebug debug, const QDomNode &node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 2);
    // Restores the stream's settings on return, so noquote() does not carry over to what the
    // caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << text;
    return debug;
}

QString Utility::cloudPlaceText(const QString &cloudPath)
{
    QString shown = cloudPath;
    return shown.replace(QStringLiteral("vmos://"), QStringLiteral("Cloud Drive/"));
}
