/*
 * Checks each page of a listing against the offset asked for and the page's own counts, then
 * collects the entries not seen before. The caller sets the offset with asked(), passes the page
 * to take(), and repeats with nextOffset() until isComplete(). With 2500 entries and pages of
 * 1000, the offsets are 0, 999 and 1998, and the last page holds 502.
 */
#include "engine/controllers/listingpages.h"

#include "api/answerparts.h"

#include <QtGlobal>

namespace {

const QString kEntry = QStringLiteral("atom:entry");

} // namespace

void ListingPages::start()
{
    *this = ListingPages();
}

int ListingPages::entriesOf(const QDomElement& page)
{
    int count = 0;
    for (QDomElement entry = page.firstChildElement(kEntry); !entry.isNull(); entry = entry.nextSiblingElement(kEntry))
        ++count;
    return count;
}

// The first tag with text that is not blank wins. The prefix keeps equal texts of different kinds
// apart, so document 7 (d:7) never matches folder 7 (f:7); an entry with none of them gets an
// empty key.
QString ListingPages::keyOf(const QDomElement& entry)
{
    static const struct
    {
        const char* tag;
        const char* prefix;
    } kinds[] = { { "dc:document", "d:" }, { "dc:childFolder", "f:" }, { "atom:id", "a:" }, { "atom:title", "t:" } };
    for (const auto& kind : kinds) {
        const QDomElement element = entry.firstChildElement(QLatin1String(kind.tag));
        if (!element.isNull() && !element.text().trimmed().isEmpty())
            return QLatin1String(kind.prefix) + element.text().trimmed();
    }
    return QString();
}

bool ListingPages::overlaps() const
{
    // With a page size of 1, asking one entry early would fetch the same entry again and never
    // advance.
    return !m_done && m_received > 0 && m_pageSize >= 2 && !m_lastKey.isEmpty();
}

int ListingPages::nextOffset() const
{
    return overlaps() ? m_received - 1 : m_received;
}

ListingPages::Outcome ListingPages::fail(const QString& why)
{
    m_why = why;
    return Outcome::Fails;
}

ListingPages::Outcome ListingPages::shifted(const QString& why)
{
    // start() resets every field, so the restart count is carried across it; otherwise the limit
    // would never be reached. The fourth shift returns Fits, and take() goes on with the page.
    if (m_restarts < kRestarts) {
        const int restarts = m_restarts + 1;
        start();
        m_restarts = restarts;
        m_why = why;
        return Outcome::Restart;
    }
    m_why = why;
    m_whole = false;
    return Outcome::Fits;
}

ListingPages::Outcome ListingPages::take(const QDomElement& page, int entries)
{
    m_why.clear();
    m_fresh.clear();
    AnswerParts::PageCounts counts;
    if (!AnswerParts::readPageCounts(page, &counts))
        return fail(QStringLiteral("its counts cannot be read"));
    const int first = counts.startStated ? counts.startIndex : m_asked;
    if (first != m_asked)
        return fail(QStringLiteral("it starts at entry %1, not at %2 as asked").arg(first).arg(m_asked));
    // Asked one entry early: the page must begin where the last one ended.
    const bool edgeAsked = first < m_received;
    if (counts.totalStated && m_total >= 0 && counts.total != m_total
        && shifted(QStringLiteral("the folder's total changed while it was listed")) == Outcome::Restart)
        return Outcome::Restart;
    if (counts.totalStated) {
        // A start beyond the total gives a negative rest, which is bounded to 0 entries.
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
    const QDomElement firstEntry = page.firstChildElement(kEntry);
    if (edgeAsked && (firstEntry.isNull() || keyOf(firstEntry) != m_lastKey)
        && shifted(QStringLiteral("its entries shifted between pages")) == Outcome::Restart)
        return Outcome::Restart;
    // A listing that goes on shifted may hold an entry twice.
    for (QDomElement entry = firstEntry; !entry.isNull(); entry = entry.nextSiblingElement(kEntry)) {
        const QString key = keyOf(entry);
        // Entries without a key cannot be compared, so they are kept even if they are repeats.
        if (!key.isEmpty() && m_seen.contains(key))
            continue;
        m_seen.insert(key);
        m_fresh.append(entry);
    }
    const QDomElement lastEntry = page.lastChildElement(kEntry);
    if (!lastEntry.isNull())
        m_lastKey = keyOf(lastEntry);
    // Computed from the page's start, not added up, so the shared edge counts once: 999 + 1000
    // makes 1999.
    m_received = first + entries;
    m_pageSize = counts.itemsPerPage;
    if (counts.totalStated) {
        m_total = counts.total;
        m_done = m_received >= m_total;
    } else {
        // If a folder holds exactly 1000 entries, the full first page leads to a second at 999
        // that holds just the edge entry, and 1 < 1000 ends the listing.
        m_done = entries < counts.itemsPerPage;
    }
    // fresh() is already filled at this point, so the outcome must be checked before its entries
    // are used.
    if (!m_done && m_received > AnswerParts::kMaxListed)
        return fail(QStringLiteral("it goes on past %1 entries").arg(AnswerParts::kMaxListed));
    // Pages that cannot overlap (a page size of one, entries without any
    // name) cannot show a shift between them.
    if (!m_done && !overlaps())
        m_whole = false;
    return Outcome::Fits;
}
