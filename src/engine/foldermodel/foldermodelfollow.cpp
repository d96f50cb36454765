/*
 * Shows the folders of the following tab from a plain list of pointers, whose order is the order
 * of the grid. Methods that change the list announce the new size or repaint afterwards, so the
 * views keep up with it. Removing only takes the pointer off the list; clearFolders also releases
 * the folder.
 */
#include "engine/foldermodel/foldermodelfollow.h"

#include "records/localdb/databaseutility.h"
#include "records/syncfolder/syncfolder.h"

#include <algorithm>

FolderModelFollow::FolderModelFollow(QObject* parent)
    : FolderModel(parent)
{
}

void FolderModelFollow::sortFolders()
{
    std::stable_sort(folders.begin(), folders.end(), DatabaseUtility::LessThanSort);
    repaintAll();
}

int FolderModelFollow::folderCount() const
{
    return folders.size();
}

SyncFolder* FolderModelFollow::folderAt(int index) const
{
    return folders.value(index, nullptr);
}

SyncFolder* FolderModelFollow::folderAtCell(int row, int column) const
{
    // Without the column check, cell (0, 6) would compute index 6 and return the folder of cell
    // (1, 0).
    if (row < 0 || column < 0 || column >= Columns)
        return nullptr;
    return folderAt(row * Columns + column);
}

int FolderModelFollow::folderColumn(SyncFolder* folder) const
{
    const int index = folders.indexOf(folder);
    return index < 0 ? -1 : index % Columns;
}

// Index 8 gives row 1 and column 2. An unlisted folder gives row 0 but column -1, so only the
// column tells.
int FolderModelFollow::folderRow(SyncFolder* folder) const
{
    const int index = folders.indexOf(folder);
    return index < 0 ? 0 : index / Columns;
}

void FolderModelFollow::removeFolderAt(int index)
{
    if (index >= 0 && index < folders.size())
        folders.removeAt(index);
    updateRowCount();
    updateColumnCount();
}

void FolderModelFollow::removeFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    const int index = folders.indexOf(folder);
    if (index >= 0)
        removeFolderAt(index);
    // The folder has no cell by now, so every cell is repainted; the later folders have moved up.
    refreshFolder(folder);
}

SyncFolder* FolderModelFollow::addNewFolder(const QString& localPath, const QString& cloudPath,
                                            bool suggested)
{
    auto* folder = new SyncFolder(localPath, cloudPath);
    folder->setSuggested(suggested);
    return addFolder(folder);
}

SyncFolder* FolderModelFollow::addFolder(SyncFolder* folder)
{
    if (!folder)
        return nullptr;
    folders.append(folder);
    updateRowCount();
    updateColumnCount();
    announceUpTo(folder);
    return folder;
}

void FolderModelFollow::clearFolders()
{
    while (folderCount() > 0) {
        SyncFolder* folder = folderAt(0);
        removeFolderAt(0);
        folder->deleteLater();
    }
}
