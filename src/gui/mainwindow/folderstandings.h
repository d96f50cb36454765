#ifndef FOLDERSTANDINGS_H
#define FOLDERSTANDINGS_H

#include <QList>
#include <QString>

#include "records/syncfolder/syncfolder.h"

// What the window says of the folders it lists but does not sync (held for
// their root, their followed share ended, a folder in them that cannot be
// written into): one notice per such folder, read from the folder's own
// standing, and the words every place that shows a state uses for them.
// The strip, the home page, the tray's tooltip, the bar and the balloons
// all read these, so no place calls a folder synced that another names.
class FolderStandings
{
public:
    struct Notice {
        QString folderPath;
        SyncFolder::Standing standing = SyncFolder::Synced;
        // The bar's text, naming the folder and what is wrong.
        QString text;
        // The balloon's title.
        QString title;
    };

    // A notice for each folder that is not synced, in the folders' order.
    static QList<Notice> of(const QList<SyncFolder*>& folders);
    // The notice of one folder; its text is empty while the folder syncs.
    static Notice of(const SyncFolder* folder);
    // The home page's line and the tray's second line while `count` folders
    // are not synced (count > 0).
    static QString homeText(int count);
    static QString trayText(int count);
    // The words of a share that ended: which share, where the folder stays,
    // and the changes that never went up.
    static QString shareEndedText(const QString& shareName, const QString& owner, const QString& localPath,
                                  const QStringList& unsent);
};

#endif // FOLDERSTANDINGS_H
