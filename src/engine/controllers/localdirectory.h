#ifndef LOCALDIRECTORY_H
#define LOCALDIRECTORY_H

#include <QString>
#include <QVector>

// One directory as the local pass reads it: each entry with one status
// query made relative to the open directory, which is what keeps a pass
// over a large tree close to the cost of the file system itself.
struct LocalItem {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    // Milliseconds since the epoch, as the file system keeps them.
    qint64 modifiedMs = 0;
};

// What a directory holds, or that it could not be read whole. A directory
// that cannot be opened, or one whose reading or an entry's status query
// fails, tells nothing of what is in it: an empty list is never the answer
// for it, since the pass would take each item it knew there as removed.
// A directory that is not there is read whole: it holds nothing.
struct LocalListing {
    bool whole = false;
    // The error that stopped the reading (errno); 0 when whole.
    int error = 0;
    QVector<LocalItem> items;
};

// Folders and plain files of the directory, in the order the file system
// gives them. Symbolic links, devices, pipes and sockets are left out, and
// so are "." and "..". An entry gone between the reading and its status
// query is left out too: it is no longer there.
LocalListing listLocalDirectory(const QString& path);

// Whether the directory is there and cannot be listed whole (neither
// opened, nor its entries looked at). A directory that is gone is not
// unreadable.
bool isUnreadableDirectory(const QString& path);

// Whether the directory is there and the client may not make files in it
// (no right to write or to search it, or a file system mounted read-only),
// as the client's effective rights decide. A directory that is gone is not
// unwritable.
bool isUnwritableDirectory(const QString& path);

// Whether the file is there and cannot be opened for reading (permission,
// I/O error): such a file is kept where it is and sent nowhere. A file that
// is gone is not unreadable; its absence is what the pass then sees.
bool isUnreadableFile(const QString& path);

#endif // LOCALDIRECTORY_H
