#ifndef FOLDERMODELFOLLOW_H
#define FOLDERMODELFOLLOW_H

#include <QList>

#include "engine/foldermodel/foldermodel.h"

// The grid of the following tab: a list of its own, rebuilt by the tab from
// each favourites answer. No database, no relayed signals, no lock.
class FolderModelFollow : public FolderModel
{
    Q_OBJECT

public:
    explicit FolderModelFollow(QObject* parent = nullptr);

    void sortFolders() override;
    int folderCount() const override;
    SyncFolder* folderAt(int index) const override;
    SyncFolder* folderAtCell(int row, int column) const override;
    int folderColumn(SyncFolder* folder) const override;
    int folderRow(SyncFolder* folder) const override;
    void removeFolderAt(int index) override;
    void removeFolder(SyncFolder* folder) override;
    SyncFolder* addNewFolder(const QString& localPath, const QString& cloudPath,
                             bool suggested = false) override;
    SyncFolder* addFolder(SyncFolder* folder) override;

    // Empties the list and releases the folders (deferred deletion).
    void clearFolders();

private:
    QList<SyncFolder*> folders;
};

#endif // FOLDERMODELFOLLOW_H
