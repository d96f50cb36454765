#ifndef ANSWERPARTS_H
#define ANSWERPARTS_H

#include <QDomElement>
#include <QString>

// Readings of the service's XML answers shared by the answer handlers and
// the listings that page through them. (The answers themselves are parsed
// by QuorvelUnthreaded::readAnswer, through the guarded parse.)
namespace AnswerParts {

// No folder is listed with more entries than this; a count above it is no
// count the service sends (and start plus page size could overflow).
constexpr int kMaxListed = 100000000;

// The counts a page of a listing states about itself.
struct PageCounts
{
    int total = 0;           // "os:totalResults": entries of the whole folder
    int startIndex = 0;      // "os:startIndex": the first entry of this page
    int itemsPerPage = 1000; // "os:itemsPerPage": the page size the service used
    bool totalStated = false;
    bool startStated = false;
};

// The text of the first element of that name: a child of root, else
// anywhere below it (a null string when there is none).
inline QString firstText(const QDomElement& root, const QString& tagName, bool* found)
{
    QDomElement element = root.firstChildElement(tagName);
    if (element.isNull()) {
        const QDomNodeList nodes = root.elementsByTagName(tagName);
        if (!nodes.isEmpty())
            element = nodes.at(0).toElement();
    }
    *found = !element.isNull();
    return element.text().trimmed();
}

// A count: a whole number from `least` to kMaxListed, or the fallback when
// the element is not there. False when it is there but no such number.
inline bool readCount(const QDomElement& root, const QString& tagName, int least, int* count,
                      bool* found = nullptr)
{
    bool there = false;
    const QString text = firstText(root, tagName, &there);
    if (found)
        *found = there;
    if (!there)
        return true;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < least || value > kMaxListed)
        return false;
    *count = int(value);
    return true;
}

// The three counts of a page; a count that is missing keeps its default
// (0, 0 and 1000). False when one is there but unreadable, negative, too
// large, or a page size of 0: such a page cannot be paged through.
inline bool readPageCounts(const QDomElement& root, PageCounts* counts)
{
    *counts = PageCounts();
    return readCount(root, QStringLiteral("os:totalResults"), 0, &counts->total, &counts->totalStated)
           && readCount(root, QStringLiteral("os:startIndex"), 0, &counts->startIndex, &counts->startStated)
           && readCount(root, QStringLiteral("os:itemsPerPage"), 1, &counts->itemsPerPage);
}

} // namespace AnswerParts

#endif // ANSWERPARTS_H
