#include "records/syncfolder/syncevent.h"

#include "records/syncfolder/snapshot.h"

SyncEvent::SyncEvent(int type, const QString& path, const QString& cloudId, const QString& parentId,
                     SnapshotEntry* entry)
    : m_type(type), m_folder(1), m_parentId(parentId), m_cloudId(cloudId), m_path(path),
      m_name(nameOfPath(path)), m_entry(entry)
{
}

SyncEvent::SyncEvent(int type, const QString& path, const QString& cloudId, const QString& parentId,
                     qint64 size, const QDateTime& modified, SnapshotEntry* entry)
    : m_type(type), m_folder(0), m_parentId(parentId), m_cloudId(cloudId), m_path(path),
      m_name(nameOfPath(path)), m_size(size), m_modified(modified), m_entry(entry)
{
}

QString SyncEvent::nameOfPath(const QString& path)
{
    int cut = path.lastIndexOf('/');
    if (cut < 0)
        cut = path.lastIndexOf('\\');
    return path.mid(cut + 1);
}

void SyncEvent::setName(const QString& newName)
{
    // The name is the path's last segment, and only that segment changes: a
    // parent folder of the same name keeps its ("a/a" renamed to "x" is
    // "a/x"). An empty current name has nothing to replace.
    if (!m_name.isEmpty() && m_path.endsWith(m_name))
        m_path = m_path.left(m_path.size() - m_name.size()) + newName;
    m_name = newName;
}

// ---- SyncEventList ----

SyncEventList::SyncEventList(bool local) : m_local(local) {}

SyncEventList::~SyncEventList()
{
    clear();
}

void SyncEventList::release(SyncEvent* event)
{
    if (event && event->entry())
        event->entry()->removePendingEvent();
}

int SyncEventList::append(SyncEvent* event)
{
    if (event) {
        m_events.append(event);
        if (event->entry())
            event->entry()->addPendingEvent();
    }
    return m_events.size();
}

SyncEvent* SyncEventList::at(int index) const
{
    return index >= 0 && index < m_events.size() ? m_events.at(index) : nullptr;
}

SyncEvent* SyncEventList::takeFirst()
{
    return takeAt(0);
}

SyncEvent* SyncEventList::takeAt(int index)
{
    if (index < 0 || index >= m_events.size())
        return nullptr;
    SyncEvent* event = m_events.takeAt(index);
    release(event);
    return event;
}

template <typename Match>
QList<SyncEvent*> SyncEventList::select(Match match, bool remove)
{
    QList<SyncEvent*> selected;
    for (int i = 0; i < m_events.size();) {
        SyncEvent* event = m_events.at(i);
        if (!event || !match(event)) {
            ++i;
            continue;
        }
        selected.append(event);
        if (remove) {
            m_events.removeAt(i);
            release(event);
        } else {
            ++i;
        }
    }
    return selected;
}

QList<SyncEvent*> SyncEventList::takeByType(int type, bool remove)
{
    return select([type](const SyncEvent* e) { return e->type() == type; }, remove);
}

QList<SyncEvent*> SyncEventList::takeByParentId(const QString& parentId, bool remove)
{
    return select([&parentId](const SyncEvent* e) { return e->parentId() == parentId; }, remove);
}

int SyncEventList::indexWhere(const std::function<bool(const SyncEvent*)>& match) const
{
    for (int i = 0; i < m_events.size(); ++i) {
        const SyncEvent* event = m_events.at(i);
        if (event && match(event))
            return i;
    }
    return -1;
}

SyncEvent* SyncEventList::takeFirstWhere(const std::function<bool(const SyncEvent*)>& match)
{
    const int found = indexWhere(match);
    return found < 0 ? nullptr : takeAt(found);
}

SyncEvent* SyncEventList::firstWhere(const std::function<bool(const SyncEvent*)>& match) const
{
    const int found = indexWhere(match);
    return found < 0 ? nullptr : m_events.at(found);
}

int SyncEventList::remove(SyncEvent* event)
{
    if (event && m_events.removeOne(event))
        release(event);
    return m_events.size();
}

namespace {

// How a candidate of this list pairs with an event of the other side.
enum class Pairing { None, SameDocument, Exact };

// Whether two events of one folder level are about the same item: the
// same row where both have one, else the same cloud id where both have
// one, else the same name.
bool sameItem(const SyncEvent* a, const SyncEvent* b)
{
    if (a->entry() && b->entry())
        return a->entry() == b->entry();
    if (!a->cloudId().isEmpty() && !b->cloudId().isEmpty())
        return a->cloudId() == b->cloudId();
    return a->name() == b->name();
}

// Whether, and how, a candidate pairs with an event of the other side. The
// rule is chosen by the other side's type, so it is not symmetric.
Pairing pairingOf(const SyncEvent* other, const SyncEvent* candidate, bool renameMeetsUpdate)
{
    if (other->parentId() != candidate->parentId())
        return Pairing::None;
    auto exactIf = [](bool match) { return match ? Pairing::Exact : Pairing::None; };
    switch (other->type()) {
    case 2:
        // Two renames are one change only when they rename one item. Two
        // items renamed onto one name (or one onto the name the other
        // left) are two changes, each carried for its own item; taken for
        // one, one item's rename was dropped and disk and cloud kept
        // different names for good.
        if (candidate->type() == 2)
            return exactIf(sameItem(other, candidate));
        if (other->newName() == candidate->name())
            return Pairing::Exact;
        // The renamed item itself changed on the other side: the same
        // document, still under its old name there.
        if (renameMeetsUpdate && candidate->type() == 1 && !other->cloudId().isEmpty()
            && other->cloudId() == candidate->cloudId())
            return Pairing::SameDocument;
        return Pairing::None;
    case 0:
        return exactIf(other->name() == candidate->name());
    case 1:
    case 3:
        return exactIf(other->cloudId() == candidate->cloudId());
    default:
        return Pairing::None;
    }
}

} // namespace

int SyncEventList::counterpartIndex(const SyncEvent* other, bool renameMeetsUpdate, bool takenNameFirst) const
{
    if (!other)
        return -1;
    // A cloud rename whose new name the disk has taken pairs with that item
    // before the disk's update of the renamed document: the item must step
    // aside for the rename, or the rename fails on every run and the update
    // with it; the update then goes on alone, under the document's new name.
    // A disk rename pairs with the cloud's update of the same document
    // first: that resolution itself moves a new cloud item of the taken name
    // aside, and settled apart the update came down under the old name too.
    const Pairing first = takenNameFirst ? Pairing::Exact : Pairing::SameDocument;
    int found = -1;
    for (int i = 0; i < m_events.size(); ++i) {
        const SyncEvent* candidate = m_events.at(i);
        if (!candidate)
            break;
        const Pairing pairing = pairingOf(other, candidate, renameMeetsUpdate);
        if (pairing == first)
            return i;
        if (pairing != Pairing::None && found < 0)
            found = i;
    }
    return found;
}

const SyncEvent* SyncEventList::counterpartOf(const SyncEvent* other, bool renameMeetsUpdate,
                                              bool takenNameFirst) const
{
    const int found = counterpartIndex(other, renameMeetsUpdate, takenNameFirst);
    return found < 0 ? nullptr : m_events.at(found);
}

SyncEvent* SyncEventList::takeCounterpart(SyncEvent* other, bool renameMeetsUpdate, bool takenNameFirst)
{
    const int found = counterpartIndex(other, renameMeetsUpdate, takenNameFirst);
    if (found < 0)
        return nullptr;
    SyncEvent* candidate = m_events.takeAt(found);
    release(candidate);
    return candidate;
}

void SyncEventList::clear()
{
    const QList<SyncEvent*> events = m_events;
    m_events.clear();
    qDeleteAll(events);
}

// ---- Conflict codes ----

int conflictCode(int localType, int remoteType, bool flag)
{
    // Rows: local type (added, updated, renamed, removed); columns: cloud
    // type in the same order. -1 marks the pair of renames, whose code
    // depends on the flag.
    static const int table[4][4] = {
        { 1, 2, 3, 11 },
        { 10, 9, 8, 12 },
        { 7, 4, -1, 13 },
        { 14, 15, 16, 17 },
    };
    if (localType < 0 || localType > 3 || remoteType < 0 || remoteType > 3)
        return 0;
    const int code = table[localType][remoteType];
    return code >= 0 ? code : (flag ? 5 : 6);
}
