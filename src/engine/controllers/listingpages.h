#ifndef LISTINGPAGES_H
#define LISTINGPAGES_H

#include <QDomElement>
#include <QString>

// The pages of one folder's listing, taken one after another: the listing
// is whole only when the entries received account for the folder's total,
// every page holding what it says it holds. The sync removes and renames on
// the strength of a listing, so a page that cannot prove that (its counts
// unreadable or missing, a page starting elsewhere than asked, fewer or
// more entries than its counts make, a total that changes between pages)
// fails the listing instead of ending it short.
class ListingPages
{
public:
    // A new listing; the first page is asked for at offset 0.
    void start();
    // The next page is asked for at this offset.
    void asked(int offset) { m_asked = offset; }

    // Takes a page that holds `entries` entries ("atom:entry" children of
    // its document element). Null when the page fits; otherwise why the
    // listing is not whole.
    QString take(const QDomElement& page, int entries);

    bool isComplete() const { return m_total >= 0 && m_received == m_total; }
    int received() const { return m_received; }
    int total() const { return m_total; }
    // Where and how much to ask next (meaningful while not complete).
    int nextOffset() const { return m_received; }
    int nextCount() const { return m_pageSize; }

    // The entries of a page, counted as take() counts them.
    static int entriesOf(const QDomElement& page);

private:
    int m_asked = 0;
    int m_received = 0;
    int m_total = -1;
    int m_pageSize = 0;
};

#endif // LISTINGPAGES_H
