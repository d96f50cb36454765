#ifndef TRASHCAN_H
#define TRASHCAN_H

#include <QString>

// Removal of local files that the sync engine takes away: they go to the
// user's trash (the freedesktop.org trash layout), from where the user can
// restore them, instead of being deleted for good.
class Trashcan
{
public:
    // Moves the file at path into the trash and writes its info file. True
    // when the file is in the trash now; false for a missing path, a folder,
    // and whenever no trash can take the file (it is then left in place).
    static bool moveToTrashcan(const QString &path);

    // The trash of the user's home: "Trash" under the XDG data home.
    static QString homeTrashPath();
};

#endif // TRASHCAN_H
