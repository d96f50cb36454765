#ifndef FOLDERCACHEBASE_H
#define FOLDERCACHEBASE_H

#include <QMap>
#include <QRecursiveMutex>
#include <QString>

#include "cloud/foldercachestore.h"

class CloudFolder;
class QDomElement;

// The operations that every folder cache offers, each on the process-wide
// store of the cache class Cache (one store per class).
template <typename Cache>
class FolderCacheBase
{
public:
    static QMap<QString, CloudFolder*>* instance() { return &store().map; }
    // Held by a thread that keeps using folders it obtained from the cache.
    static QRecursiveMutex* mutex() { return &store().mutex; }

    static CloudFolder* find(const QString& key) { return store().find(key); }
    // Looks a cloud path up after dropping one trailing "/" (not of "//") or "\".
    static CloudFolder* findByPath(const QString& path) { return store().findByPath(path); }
    // Files the folder under pathKey and under its id; the cache owns it.
    static void insert(CloudFolder* folder, const QString& pathKey) { store().insert(folder, pathKey); }
    // Takes every entry of the folder out; frees nothing, the folder is the
    // caller's again. True when it was filed under its id.
    static bool remove(CloudFolder* folder) { return store().remove(folder); }
    // Renames the folder filed under key and re-files it and its descendants.
    static void renameFolder(const QString& key, const QString& newName)
    {
        store().renameFolder(key, newName);
    }
    // Adds each document of an Atom listing to its own cached folder.
    static CloudFolder* addFileInfosFromAtom(const QDomElement& feed)
    {
        return store().addFileInfosFromAtom(feed);
    }
    // Frees every cached folder, with its documents, once; empties the cache.
    static void clear() { store().clear(); }
    static void dump() { store().dump(); }

protected:
    static FolderCacheStore& store()
    {
        // Lives until the process ends, like the folders it hands out.
        static FolderCacheStore* cache = new FolderCacheStore;
        return *cache;
    }
};

#endif // FOLDERCACHEBASE_H
