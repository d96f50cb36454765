#include "records/syncfolder/snapshot.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

// Finding a child by name. A small folder's children are walked; a large
// folder gets an index of its children by name the first time a path is
// looked up in it, so that a sync run over a folder of tens of thousands of
// files does not walk the folder once per file. The indexes live beside the
// tree, not in the entries: a snapshot that only holds its entries pays one
// flag per entry, and each sync run frees them when it ends
// (Snapshot::dropLookupIndexes).

namespace {

// Below this many children a walk costs about what a hash lookup does.
const int kIndexFrom = 64;

struct NameIndex
{
    // Each name to the first child (in the folder's order) that has it.
    QHash<QString, SnapshotEntry*> first;
    // Some name is had by more than one child: taking out the first of them
    // would need a walk to find the next, so the index goes instead.
    bool duplicates = false;

    void add(SnapshotEntry* child, const QString& name)
    {
        if (first.contains(name))
            duplicates = true;
        else
            first.insert(name, child);
    }
};

// Entries are looked up on the sync thread and now and then elsewhere (the
// window's folder views): one lock for the table. Never freed, so that
// entries freed while the program ends still find it.
QMutex& tableLock()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

QHash<const SnapshotEntry*, NameIndex*>& table()
{
    static auto* indexes = new QHash<const SnapshotEntry*, NameIndex*>;
    return *indexes;
}

std::atomic<quint64> visited{0};

} // namespace

quint64 SnapshotEntry::childrenVisited()
{
    return visited.load(std::memory_order_relaxed);
}

int SnapshotEntry::nameIndexesHeld()
{
    QMutexLocker locker(&tableLock());
    return table().size();
}

SnapshotEntry* SnapshotEntry::childNamed(const QString& name)
{
    if (!m_nameIndexed && m_children.size() < kIndexFrom) {
        quint64 looked = 0;
        SnapshotEntry* found = nullptr;
        for (SnapshotEntry* child : qAsConst(m_children)) {
            ++looked;
            if (child->m_name == name) {
                found = child;
                break;
            }
        }
        visited.fetch_add(looked, std::memory_order_relaxed);
        return found;
    }
    QMutexLocker locker(&tableLock());
    for (int attempt = 0; attempt < 2; ++attempt) {
        NameIndex*& index = table()[this];
        if (!index) {
            index = new NameIndex;
            index->first.reserve(m_children.size());
            for (SnapshotEntry* child : qAsConst(m_children))
                index->add(child, child->m_name);
            visited.fetch_add(quint64(m_children.size()), std::memory_order_relaxed);
            m_nameIndexed = true;
        }
        visited.fetch_add(1, std::memory_order_relaxed);
        SnapshotEntry* found = index->first.value(name);
        // A child renamed without passing through setName (there is no such
        // way today) would show here: the index is made again.
        if (!found || found->m_name == name)
            return found;
        delete index;
        table().remove(this);
        m_nameIndexed = false;
    }
    return nullptr;
}

void SnapshotEntry::appendChild(SnapshotEntry* entry)
{
    if (!entry)
        return;
    m_children.append(entry);
    if (!m_nameIndexed)
        return;
    QMutexLocker locker(&tableLock());
    NameIndex* index = table().value(this);
    if (index)
        index->add(entry, entry->m_name);
}

void SnapshotEntry::childLeaving(const SnapshotEntry* child)
{
    if (!m_nameIndexed)
        return;
    QMutexLocker locker(&tableLock());
    NameIndex* index = table().value(this);
    if (!index)
        return;
    auto it = index->first.find(child->m_name);
    if (it == index->first.end() || it.value() != child)
        return;
    if (!index->duplicates) {
        index->first.erase(it);
        return;
    }
    delete index;
    table().remove(this);
    m_nameIndexed = false;
}

bool SnapshotEntry::takeChild(SnapshotEntry* child)
{
    const int at = m_children.indexOf(child);
    if (at < 0)
        return false;
    childLeaving(child);
    m_children.removeAt(at);
    return true;
}

void SnapshotEntry::dropNameIndex()
{
    if (!m_nameIndexed)
        return;
    QMutexLocker locker(&tableLock());
    delete table().take(this);
    m_nameIndexed = false;
}

void SnapshotEntry::setName(const QString& name)
{
    if (name == m_name)
        return;
    if (m_parent && m_parent->m_nameIndexed) {
        // The common case moves this entry's key; anything less plain (a
        // name two children share, an entry that was not the first of its
        // name) lets the folder build its index again when next asked.
        QMutexLocker locker(&tableLock());
        NameIndex* index = table().value(m_parent);
        bool moved = false;
        if (index && !index->duplicates && !index->first.contains(name)) {
            auto it = index->first.find(m_name);
            if (it != index->first.end() && it.value() == this) {
                index->first.erase(it);
                index->first.insert(name, this);
                moved = true;
            }
        }
        if (!moved && index) {
            delete index;
            table().remove(m_parent);
            m_parent->m_nameIndexed = false;
        }
    }
    m_name = name;
}

void Snapshot::dropLookupIndexes()
{
    // Down the tree, not through the table: the table holds the folders of
    // every snapshot, and an entry taken out of a tree may outlive its parent.
    struct Walk
    {
        static void drop(SnapshotEntry* entry)
        {
            entry->dropNameIndex();
            for (SnapshotEntry* child : qAsConst(entry->m_children)) {
                if (!child->isFile())
                    drop(child);
            }
        }
    };
    Walk::drop(m_root);
}
