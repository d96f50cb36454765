#ifndef LIVESYNCMAP_H
#define LIVESYNCMAP_H

#include <QMap>
#include <QMetaType>
#include <QString>

// Changed local paths of a live-sync folder with their change codes: in a
// file map always 1 (the file exists and changed); in a folder map 1 (the
// folder exists and changed) or 0 (the sync folder's own root is gone).
typedef QMap<QString, int> LiveSyncMap;

Q_DECLARE_METATYPE(LiveSyncMap)

// Registers the type for queued connections; safe to call more than once.
void registerLiveSyncMapType();

#endif // LIVESYNCMAP_H
