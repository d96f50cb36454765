#ifndef TRASHCAN_H
#define TRASHCAN_H

#include <QString>

// Removal of local files that the sync engine takes away. This platform
// offers no trash folder to move them to, so they are deleted for good.
class Trashcan
{
public:
    // True when a file was at the path and is gone now; false for a missing
    // path and for a folder.
    static bool moveToTrashcan(const QString &path);
};

#endif // TRASHCAN_H
