#include "engine/requests/requestpaths.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>

namespace {

using Key = QPair<const SyncFolder*, QString>;

// Requests are made and freed on the sync thread, and now and then on
// another one (a drop, a test): one lock for all. Both are never freed, so
// a request freed while the program ends still finds them.
QMutex& lock()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

QHash<Key, int>& counts()
{
    static QHash<Key, int>* table = new QHash<Key, int>;
    return *table;
}

} // namespace

namespace RequestPaths {

void add(const SyncFolder* folder, const QString& path)
{
    QMutexLocker locker(&lock());
    ++counts()[Key(folder, path)];
}

void remove(const SyncFolder* folder, const QString& path)
{
    QMutexLocker locker(&lock());
    auto it = counts().find(Key(folder, path));
    if (it == counts().end())
        return;
    if (--it.value() <= 0)
        counts().erase(it);
}

bool any(const SyncFolder* folder, const QString& path)
{
    QMutexLocker locker(&lock());
    return counts().contains(Key(folder, path));
}

} // namespace RequestPaths
