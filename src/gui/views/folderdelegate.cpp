/*
 * Draws folder cards in a grid and turns a mouse release on a card into a signal carrying a
 * SyncFolder. Painting and clicking both start from the cell's display text, which folderOfIndex
 * parses and hands to a lookup of the subclass. Painting looks up by row and column, a click by
 * running list index, so the two lookups of a subclass must agree on the order of the folders. A
 * click then goes through the card's hit-test to emitClick, where actionTarget may replace the
 * folder.
 */
#include "gui/views/folderdelegate.h"

#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodel.h"
#include "gui/views/foldercard.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QMouseEvent>

namespace {

// The cursor shape a card painter set last, shared by all grids: only one
// card is under the pointer at a time.
int sharedCursorShape = 0;

} // namespace

FolderDelegate::FolderDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// The text "3,1" gives row 3 and column 1, while "3" or "3,x" gives false. The outputs may be
// overwritten even then, and "-1,0" passes, so the range is left to the callers.
bool FolderDelegate::cellOf(const QString& text, int* row, int* column)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool rowOk = false;
    bool columnOk = false;
    *row = parts.at(0).toInt(&rowOk);
    *column = parts.at(1).toInt(&columnOk);
    return rowOk && columnOk;
}

SyncFolder* FolderDelegate::folderOfIndex(const QModelIndex& index, bool byListIndex) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return nullptr;
    int row = 0;
    int column = 0;
    if (!cellOf(index.model()->data(index, Qt::DisplayRole).toString(), &row, &column))
        return nullptr;
    // The list index runs row by row: cell "2,1" becomes 2 * Columns + 1. Negative numbers are
    // refused first, since row 1 with column -1 would otherwise name the last folder of row 0.
    if (byListIndex)
        return row < 0 || column < 0 ? nullptr : folderAt(row * FolderModel::Columns + column);
    return folderAtCell(row, column);
}

void FolderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    // An empty text is skipped quietly; only a text that leads to no folder is logged.
    if (index.model()->data(index, Qt::DisplayRole).toString().isEmpty())
        return;
    SyncFolder* folder = folderOfIndex(index, false);
    if (!folder) {
        qDebug() << "Folder is null: " << index;
        return;
    }
    FolderCard::paint(folder, painter, const_cast<QWidget*>(option.widget), option.rect, option.state,
                      &sharedCursorShape);
}

QSize FolderDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return SyncFolder::cardSize();
}

bool FolderDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Q_UNUSED(model);
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    SyncFolder* folder = folderOfIndex(index, true);
    // The release counts as handled even when the cell holds no folder.
    if (!folder)
        return true;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint position(qRound(mouse->localPos().x()), qRound(mouse->localPos().y()));
    // A spot without a button gives -1, for which emitClick sends nothing.
    emitClick(FolderCard::editorEvent(folder, position, option.rect), folder);
    return true;
}

bool FolderDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip)
        return true;
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Share and SyncFavorite carry the clicked folder itself. The other four go through actionTarget,
// whose result is sent as it is, null included.
void FolderDelegate::emitClick(int code, SyncFolder* clicked)
{
    switch (code) {
    case SyncFolder::ClickShare:
        emit folderShare(clicked);
        break;
    case SyncFolder::ClickSync:
        emit folderSync(actionTarget(clicked));
        break;
    case SyncFolder::ClickInactivate:
        emit folderInactivate(actionTarget(clicked));
        break;
    case SyncFolder::ClickSettings:
        emit folderSettings(actionTarget(clicked));
        break;
    case SyncFolder::ClickActivate:
        emit folderActivate(actionTarget(clicked));
        break;
    case SyncFolder::ClickSyncFavorite:
        emit folderSyncFavorite(clicked);
        break;
    default:
        break;
    }
}

FolderDelegateSync::FolderDelegateSync(User* user, QObject* parent)
    : FolderDelegate(parent)
    , user(user)
{
}

SyncFolder* FolderDelegateSync::folderAt(int index) const
{
    return user->folderAt(index);
}

SyncFolder* FolderDelegateSync::folderAtCell(int row, int column) const
{
    if (row < 0 || column < 0 || column >= FolderModel::Columns)
        return nullptr;
    return user->folderAtCell(row, column);
}

// Both pointers are borrowed: the delegate does not delete them, and they must outlive it.
FolderDelegateFollow::FolderDelegateFollow(User* user, FolderModelFollow* model, QObject* parent)
    : FolderDelegate(parent)
    , model(model)
    , user(user)
{
}

SyncFolder* FolderDelegateFollow::folderAt(int index) const
{
    return model->folderAt(index);
}

SyncFolder* FolderDelegateFollow::folderAtCell(int row, int column) const
{
    return model->folderAtCell(row, column);
}

// Matches by favoriteId because the clicked folder comes from the followed list, not from the
// user's own. It must not be null; editorEvent returns early for a cell without a folder.
SyncFolder* FolderDelegateFollow::actionTarget(SyncFolder* clicked) const
{
    return user->findFavoriteFolderById(clicked->favoriteId());
}
