#ifndef LISTINGPAGES_H
#define LISTINGPAGES_H

#include <QDomElement>
#include <QString>

// The pages of one folder's listing, taken one after another. The sync
// removes and renames on the strength of a listing, so a page that cannot
// be read as part of it (its counts unreadable, a page starting elsewhere
// than asked, fewer or more entries than its counts make) fails the
// listing instead of ending it short.
//
// A folder another device writes to while it is listed changes its total
// between pages: entries shift from one page to the next, so the listing
// starts again from its first page, a few times. When the total still
// moves after that, the listing goes on to its end and is marked not
// whole: what it holds is applied, but its absence of an item proves
// nothing.
//
// A page that leaves a count out takes the service's default (start 0,
// page size 1000): a missing start is the one asked for, and without a
// total a full page asks for the next one and a shorter one ends the
// listing. Such a page must be a feed of entries: any other document
// without counts (a portal's page) fails the listing.
class ListingPages
{
public:
    enum class Outcome {
        Fits,     // the page is part of the listing
        Restart,  // the total moved: ask for the first page again
        Fails     // the listing cannot be read; why() says why
    };

    // How often a listing starts again before it goes on not whole.
    static const int kRestarts = 3;

    // A new listing; the first page is asked for at offset 0.
    void start();
    // The next page is asked for at this offset.
    void asked(int offset) { m_asked = offset; }

    // Takes a page that holds `entries` entries ("atom:entry" children of
    // its document element).
    Outcome take(const QDomElement& page, int entries);
    // Why the last page failed the listing.
    const QString& why() const { return m_why; }

    // Every page is in (meaningful after a page that fits).
    bool isComplete() const { return m_done; }
    // False when the total moved more often than the listing may restart.
    bool isWhole() const { return m_whole; }
    int restarts() const { return m_restarts; }
    int received() const { return m_received; }
    // The folder's total, -1 while no page has stated one.
    int total() const { return m_total; }
    // Where and how much to ask next (meaningful while not complete).
    int nextOffset() const { return m_received; }
    int nextCount() const { return m_pageSize; }

    // The entries of a page, counted as take() counts them.
    static int entriesOf(const QDomElement& page);

private:
    Outcome fail(const QString& why);

    int m_asked = 0;
    int m_received = 0;
    int m_total = -1;
    int m_pageSize = 0;
    int m_restarts = 0;
    bool m_done = false;
    bool m_whole = true;
    QString m_why;
};

#endif // LISTINGPAGES_H
