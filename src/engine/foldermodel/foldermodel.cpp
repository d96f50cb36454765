#include "engine/foldermodel/foldermodel.h"

#include "records/syncfolder/syncfolder.h"

FolderModel::FolderModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    qRegisterMetaType<Utility::FileCategory>("Utility::FileCategory");
}

// A cell has no children: a table model that reported rows below a cell
// would be walked as a tree by views and proxies.
int FolderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows;
}

int FolderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (!folderAtCell(index.row(), index.column()))
        return QVariant();
    return QStringLiteral("%1,%2").arg(index.row()).arg(index.column());
}

bool FolderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(value);
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    emit dataChanged(index, index);
    return true;
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return QStringLiteral("Column %1").arg(section);
    return QStringLiteral("Row %1").arg(section);
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const
{
    // The root of a table takes no part in it.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void FolderModel::updateRowCount()
{
    int wanted = 1;
    {
        QMutexLocker lock(&mutex);
        const int count = folderCount();
        if (count > Columns)
            wanted = (count + Columns - 1) / Columns;
    }
    if (rows < wanted) {
        beginInsertRows(QModelIndex(), rows, wanted - 1);
        rows = wanted;
        endInsertRows();
    } else if (wanted < rows) {
        beginRemoveRows(QModelIndex(), wanted, rows - 1);
        rows = wanted;
        endRemoveRows();
    }
}

void FolderModel::updateColumnCount()
{
    if (columns >= Columns)
        return;
    beginInsertColumns(QModelIndex(), 0, Columns - 1);
    columns = Columns;
    endInsertColumns();
}

void FolderModel::refreshFolder(SyncFolder* folder)
{
    emit updateFolderNow(folder);
    const QModelIndex cell = index(folderRow(folder), folderColumn(folder));
    if (cell.isValid())
        emit dataChanged(cell, cell);
    else
        repaintAll(); // the folder has no cell any more: its old cell changed
}

void FolderModel::repaintAll()
{
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
}

void FolderModel::announceUpTo(SyncFolder* folder)
{
    const int row = folderRow(folder);
    const int column = folderColumn(folder);
    // Only cells the views know of may be announced; the row and column
    // updates that follow cover the rest.
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return;
    emit dataChanged(index(0, 0), index(row, column));
}
