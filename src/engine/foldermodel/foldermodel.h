#ifndef FOLDERMODEL_H
#define FOLDERMODEL_H

#include <QAbstractTableModel>
#include <QMutex>
#include <QString>

#include "foundation/utils/livesyncmap.h"
#include "foundation/utils/utility.h"

class SyncFolder;

// A grid of folder tiles, six to a row: the cell (row, column) holds the
// folder at list index row * 6 + column. Cells hold no data of their own; a
// filled cell's text is "row,column", from which the delegates find the
// folder. The folder list is the subclass's, reached through the virtual
// operations below. Lives on the GUI thread.
class FolderModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static const int Columns = 6;

    explicit FolderModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Announces the rows for the current folder count (at least one).
    void updateRowCount();
    // Six columns; announced the first time.
    void updateColumnCount();
    // updateFolderNow, then dataChanged for the folder's cell (every cell
    // when the folder has none).
    void refreshFolder(SyncFolder* folder);

    virtual void sortFolders() = 0;
    virtual int folderCount() const = 0;
    virtual SyncFolder* folderAt(int index) const = 0;
    virtual SyncFolder* folderAtCell(int row, int column) const = 0;
    virtual int folderColumn(SyncFolder* folder) const = 0;
    virtual int folderRow(SyncFolder* folder) const = 0;
    virtual void removeFolderAt(int index) = 0;
    virtual void removeFolder(SyncFolder* folder) = 0;
    // The one way to make a new folder for a local and a cloud path. A
    // suggested folder (one that another device's configuration proposes)
    // stays inactive and is not stored until the user gives it a local
    // folder. Returns the listed folder, or null when the list refused it as
    // a duplicate (same local and cloud path) or the pairing rule refused it
    // (FolderPairingRule); the refused folder is freed.
    virtual SyncFolder* addNewFolder(const QString& localPath, const QString& cloudPath,
                                     bool suggested = false) = 0;
    // Lists a folder made elsewhere. Null when the list refused it as a
    // duplicate or the pairing rule refused it; the folder then stays the
    // caller's.
    virtual SyncFolder* addFolder(SyncFolder* folder) = 0;

signals:
    void updateFolderNow(SyncFolder* folder);
    void removeComplete(int row);
    void localFileChange(QString syncFolderPath, LiveSyncMap files);
    void localFolderChange(QString syncFolderPath, LiveSyncMap folders);
    void categorySizeChanged(Utility::FileCategory category, qlonglong size);

protected:
    // dataChanged from cell (0, 0) to the folder's cell.
    void announceUpTo(SyncFolder* folder);
    // dataChanged over every announced cell (a sort, a folder gone).
    void repaintAll();

    // Guards the folder list of the user's model during list operations.
    mutable QMutex mutex;

private:
    int rows = 0;
    int columns = 0;
};

// The category signal crosses threads to the main window.
Q_DECLARE_METATYPE(Utility::FileCategory)

#endif // FOLDERMODEL_H
