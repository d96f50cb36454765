#ifndef UNSENTCHANGES_H
#define UNSENTCHANGES_H

#include <QStringList>

class SyncFolder;

// The files of a sync folder that the disk holds in a version the cloud
// never got: new files and files changed since the last sync, by path
// relative to the folder, sorted. Read when the folder can no longer send
// them (its followed share ended), so that the user learns which of their
// changes stay only on this disk. A directory that could not be read whole
// is named as "<path>/ (could not be read)" ("./ ..." for the folder
// itself): what it holds is not known. At most `most` names.
QStringList unsentChanges(SyncFolder* folder, int most = 50);

#endif // UNSENTCHANGES_H
