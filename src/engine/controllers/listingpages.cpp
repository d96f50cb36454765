#include "engine/controllers/listingpages.h"

#include "api/answerparts.h"

#include <QtGlobal>

void ListingPages::start()
{
    m_asked = 0;
    m_received = 0;
    m_total = -1;
    m_pageSize = 0;
}

int ListingPages::entriesOf(const QDomElement& page)
{
    int count = 0;
    for (QDomElement entry = page.firstChildElement(QStringLiteral("atom:entry")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("atom:entry")))
        ++count;
    return count;
}

QString ListingPages::take(const QDomElement& page, int entries)
{
    AnswerParts::PageCounts counts;
    if (!AnswerParts::readPageCounts(page, &counts))
        return QStringLiteral("its counts cannot be read");
    if (!counts.totalStated)
        return QStringLiteral("it does not say how many entries the folder holds");
    if (counts.startIndex != m_asked)
        return QStringLiteral("it starts at entry %1, not at %2 as asked").arg(counts.startIndex).arg(m_asked);
    if (m_total >= 0 && counts.total != m_total)
        return QStringLiteral("the folder's total changed from %1 to %2 while it was listed")
            .arg(m_total)
            .arg(counts.total);
    const int expected = qBound(0, counts.total - counts.startIndex, counts.itemsPerPage);
    if (entries != expected)
        return QStringLiteral("it holds %1 entries where its counts make %2 (total %3, start %4, page size %5)")
            .arg(entries)
            .arg(expected)
            .arg(counts.total)
            .arg(counts.startIndex)
            .arg(counts.itemsPerPage);
    m_total = counts.total;
    m_received = counts.startIndex + entries;
    m_pageSize = counts.itemsPerPage;
    return QString();
}
