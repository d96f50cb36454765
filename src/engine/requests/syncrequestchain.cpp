#include "engine/requests/syncrequest.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QSet>
#include <QVector>

// A chain's requests take their entries when the chain is planned (a rename
// gives its entry the new name then). A chain that does not run through
// gives them back here, whichever of its requests failed: left taken, the
// next runs refused the item ("Request is active") and took the new name
// for the one last synchronised, so a download went over the file the disk
// had renamed into place.

SyncRequest::EntryHold SyncRequest::holdOf(SnapshotEntry* entry, bool made)
{
    EntryHold hold;
    if (!entry)
        return hold;
    hold.entry = entry;
    hold.name = entry->name();
    hold.iname = entry->iname();
    hold.newName = entry->newName();
    hold.state = entry->state();
    hold.made = made;
    return hold;
}

void SyncRequest::holdEntry(bool made)
{
    m_hold = holdOf(m_entry, made);
}

bool SyncRequest::runsAgainAsIs() const
{
    return m_type == Upload && !m_nextRequest && !m_previous;
}

bool SyncRequest::stillHolds(const EntryHold& hold) const
{
    if (!hold.entry || !m_syncFolder || !m_syncFolder->snapshot())
        return false;
    if (m_syncFolder->findEntry(m_path) == hold.entry)
        return true;
    // A rename's entry may already be back under its old name.
    const int slash = m_path.lastIndexOf(QLatin1Char('/'));
    const QString planned = (slash < 0 ? QString() : m_path.left(slash + 1)) + hold.name;
    return planned != m_path && m_syncFolder->findEntry(planned) == hold.entry;
}

void SyncRequest::restore(const EntryHold& hold)
{
    SnapshotEntry* entry = hold.entry;
    if (hold.made) {
        // Kept while an event still points at it, then free all the same.
        entry->setState(3);
        release(entry);
        return;
    }
    entry->setName(hold.name);
    entry->setIname(hold.iname);
    entry->setNewName(hold.newName);
    // Taken before by another request, it is still not this chain's to
    // keep: free, as a released entry is.
    entry->setState(hold.state == 1 || hold.state == 2 ? 3 : hold.state);
}

void SyncRequest::giveBack()
{
    SyncRequest* head = this;
    while (head->m_previous)
        head = head->m_previous;
    QVector<SyncRequest*> chain;
    for (SyncRequest* request = head; request; request = request->m_nextRequest)
        chain.append(request);
    // What a settled request recorded is what the service holds: a request
    // behind it, planned before it ran, does not undo that.
    QSet<const SnapshotEntry*> settled;
    for (const SyncRequest* request : qAsConst(chain)) {
        if (request->m_settled && request->m_hold.entry)
            settled.insert(request->m_hold.entry);
    }
    // From the tail: the earliest request's hold of an entry is the state
    // from before the whole chain.
    for (int i = chain.size() - 1; i >= 0; --i) {
        SyncRequest* request = chain.at(i);
        if (request->m_givenBack)
            continue;
        request->m_givenBack = true;
        const EntryHold& hold = request->m_hold;
        if (request->m_settled || !hold.entry || settled.contains(hold.entry) || !request->stillHolds(hold))
            continue;
        qDebug().noquote() << "giveBack: " + request->activityText() + " \"" + request->m_path + "\"";
        request->restore(hold);
    }
}
