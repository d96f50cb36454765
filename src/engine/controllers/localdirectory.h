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

// Folders and plain files of the directory, in the order the file system
// gives them. Symbolic links, devices, pipes and sockets are left out, and
// so are "." and "..". Empty when the directory cannot be read.
QVector<LocalItem> listLocalDirectory(const QString& path);

#endif // LOCALDIRECTORY_H
