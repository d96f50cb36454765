#include "engine/controllers/listingpages.h"

#include "api/answerparts.h"

#include <QtGlobal>

void ListingPages::start()
{
    *this = ListingPages();
}

int ListingPages::entriesOf(const QDomElement& page)
{
    int count = 0;
    for (QDomElement entry = page.firstChildElement(QStringLiteral("atom:entry")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("atom:entry")))
        ++count;
    return count;
}

ListingPages::Outcome ListingPages::fail(const QString& why)
{
    m_why = why;
    return Outcome::Fails;
}

ListingPages::Outcome ListingPages::take(const QDomElement& page, int entries)
{
    m_why.clear();
    AnswerParts::PageCounts counts;
    if (!AnswerParts::readPageCounts(page, &counts))
        return fail(QStringLiteral("its counts cannot be read"));
    const int first = counts.startStated ? counts.startIndex : m_asked;
    if (first != m_asked)
        return fail(QStringLiteral("it starts at entry %1, not at %2 as asked").arg(first).arg(m_asked));
    if (counts.totalStated && m_total >= 0 && counts.total != m_total) {
        if (m_restarts < kRestarts) {
            const int restarts = m_restarts + 1;
            start();
            m_restarts = restarts;
            return Outcome::Restart;
        }
        m_whole = false;
    }
    if (counts.totalStated) {
        const int expected = qBound(0, counts.total - first, counts.itemsPerPage);
        if (entries != expected)
            return fail(QStringLiteral("it holds %1 entries where its counts make %2 (total %3, start %4, page size %5)")
                            .arg(entries)
                            .arg(expected)
                            .arg(counts.total)
                            .arg(first)
                            .arg(counts.itemsPerPage));
    } else if (page.tagName() != QLatin1String("atom:feed")) {
        // Without counts, only the page's own form tells a listing from
        // any other document (a portal's page): it is never an empty folder.
        return fail(QStringLiteral("it states no counts and is no feed of entries (<%1>)").arg(page.tagName()));
    } else if (entries > counts.itemsPerPage) {
        return fail(QStringLiteral("it holds %1 entries, more than its page size %2")
                        .arg(entries)
                        .arg(counts.itemsPerPage));
    }
    m_received = first + entries;
    m_pageSize = counts.itemsPerPage;
    if (counts.totalStated) {
        m_total = counts.total;
        m_done = m_received >= m_total;
    } else {
        m_done = entries < counts.itemsPerPage;
    }
    if (!m_done && m_received > AnswerParts::kMaxListed)
        return fail(QStringLiteral("it goes on past %1 entries").arg(AnswerParts::kMaxListed));
    return Outcome::Fits;
}
