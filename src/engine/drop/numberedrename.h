#ifndef NUMBEREDRENAME_H
#define NUMBEREDRENAME_H

#include <QString>

// Giving a local file a wished name inside its own folder, or the first free
// numbered variant of it: "name", then "name - 1" up to "name - 10" (the
// number follows the whole name, extension included). No existing file is
// ever replaced, and a name that is not one safe path component is refused.
namespace NumberedRename {

// The relative path split into its folder part (parts but the last, joined
// with "/") and its last part.
void splitRelativePath(const QString& relativePath, QString* folderPart, QString* name);

// The candidate for a try: the name itself for try 0, else "name - try".
QString candidate(const QString& newName, int attempt);

// Renames oldName in directory to the first free candidate; counter counts
// the tries made (left at its end value). The name given, or empty when
// every one of the eleven tries failed.
QString renameToFreeName(const QString& directory, const QString& oldName,
                         const QString& newName, int& counter);

// folderPart + "/" + name, or name alone when the folder part is empty.
QString joinRelative(const QString& folderPart, const QString& name);

}

#endif // NUMBEREDRENAME_H
