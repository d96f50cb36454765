#ifndef TAGPARTS_H
#define TAGPARTS_H

#include <QString>
#include <QStringList>

// The caller's context that travels on a request: values joined with "|".
// Values go in unchanged, so a name holding "|" would shift the values after
// it; split() reads a tag of a known number of parts with one free-text part
// (a name or a path) in a known place, and gives that part back whole.
namespace TagParts {

inline QString join(const QStringList& parts)
{
    return parts.join(QLatin1Char('|'));
}

inline QStringList split(const QString& tag, int count, int freeTextIndex)
{
    QStringList parts = tag.split(QLatin1Char('|'));
    const int extra = parts.size() - count;
    if (extra <= 0 || freeTextIndex < 0 || freeTextIndex >= count)
        return parts;
    const QString merged = parts.mid(freeTextIndex, extra + 1).join(QLatin1Char('|'));
    QStringList result = parts.mid(0, freeTextIndex);
    result.append(merged);
    result.append(parts.mid(freeTextIndex + extra + 1));
    return result;
}

} // namespace TagParts

#endif // TAGPARTS_H
