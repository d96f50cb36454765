#ifndef LOCALPLACE_H
#define LOCALPLACE_H

#include <QString>

// The place on the disk of an item named by the cloud.
namespace LocalPlace {

// Whether the item at relative below root is a symbolic link (dangling or
// not; never followed). Links are not synced and what they lead to is never
// read or written: such a place is the user's, and a cloud item of that
// name has no place on the disk.
bool isLink(const QString& root, const QString& relative);

} // namespace LocalPlace

#endif // LOCALPLACE_H
