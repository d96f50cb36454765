#ifndef LISTINGPAGES_H
#define LISTINGPAGES_H

#include <QDomElement>
#include <QList>
#include <QSet>
#include <QString>

// The pages of one folder's listing, taken one after another. The sync
// removes and renames on the strength of a listing, so a page that cannot
// be read as part of it (its counts unreadable, a page starting elsewhere
// than asked, fewer or more entries than its counts make) fails the
// listing instead of ending it short.
//
// A folder another device writes to while it is listed changes between
// pages: entries shift from one page to the next. A shift is seen two
// ways: the folder's total moved, or the page does not begin with the
// entry the page before ended with (each page after the first is asked
// for one entry early, so that the two overlap by their edges). The total
// alone missed a removal and an addition between two pages: the entry
// that slid onto the page already read was in neither, and was taken as
// removed. A shifted listing starts again from its first page, a few
// times. When it still shifts after that, it goes on to its end and is
// marked not whole: what it holds is applied, but its absence of an item
// proves nothing.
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
        Restart,  // the listing shifted: ask for the first page again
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
    // Why the last page failed the listing, or why it starts again.
    const QString& why() const { return m_why; }
    // The entries of the last page that fits which the listing did not
    // hold yet (the overlapping edge left out), in the page's order.
    const QList<QDomElement>& fresh() const { return m_fresh; }

    // Every page is in (meaningful after a page that fits).
    bool isComplete() const { return m_done; }
    // False when the listing kept shifting more often than it may restart,
    // or when its pages could not overlap: its absence of an item proves
    // nothing.
    bool isWhole() const { return m_whole; }
    int restarts() const { return m_restarts; }
    int received() const { return m_received; }
    // The folder's total, -1 while no page has stated one.
    int total() const { return m_total; }
    // Where and how much to ask next (meaningful while not complete): one
    // entry before the end of what was received, so that the next page
    // begins with the last entry of this one.
    int nextOffset() const;
    int nextCount() const { return m_pageSize; }

    // The entries of a page, counted as take() counts them.
    static int entriesOf(const QDomElement& page);
    // What tells one entry from another across pages: its document's or
    // folder's id, else its Atom id, else its title.
    static QString keyOf(const QDomElement& entry);

private:
    Outcome fail(const QString& why);
    Outcome shifted(const QString& why);
    bool overlaps() const;

    int m_asked = 0;
    int m_received = 0;
    int m_total = -1;
    int m_pageSize = 0;
    int m_restarts = 0;
    bool m_done = false;
    bool m_whole = true;
    QString m_why;
    // The key of the last entry received, and of every entry received.
    QString m_lastKey;
    QSet<QString> m_seen;
    QList<QDomElement> m_fresh;
};

#endif // LISTINGPAGES_H
