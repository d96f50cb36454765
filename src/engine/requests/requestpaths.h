#ifndef REQUESTPATHS_H
#define REQUESTPATHS_H

#include <QString>

class SyncFolder;

// The paths that live sync requests stand for, counted per sync folder.
// Every request in a queue is alive, so "none at this path" answers a
// duplicate check without walking the queues, which hold tens of thousands
// of requests while a large first sync is planned. A path counted here may
// belong to a request no queue holds any more (finished, not yet freed):
// a caller that finds one still looks at the queues themselves.
namespace RequestPaths {

void add(const SyncFolder* folder, const QString& path);
void remove(const SyncFolder* folder, const QString& path);
bool any(const SyncFolder* folder, const QString& path);

} // namespace RequestPaths

#endif // REQUESTPATHS_H
