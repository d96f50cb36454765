#ifndef FOLDERDELEGATE_H
#define FOLDERDELEGATE_H

#include <QStyledItemDelegate>

class FolderModelFollow;
class SyncFolder;
class User;

// Paints the cells of a folder grid as folder cards and turns a click on a
// card into one signal with the folder. The cell text "row,column" of the
// grid models names the folder. Views never edit; only mouse releases are
// consumed.
class FolderDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FolderDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The card shows its own tip while it is painted under the mouse; the
    // view's tip event, which finds none in the model, must not hide it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    virtual SyncFolder* folderAt(int index) const = 0;
    virtual SyncFolder* folderAtCell(int row, int column) const = 0;

    // The cell of a cell text "row,column"; false for any other text.
    static bool cellOf(const QString& text, int* row, int* column);

signals:
    void updateFolder(SyncFolder* folder);
    void folderInactivate(SyncFolder* folder);
    void folderActivate(SyncFolder* folder);
    void folderSyncFavorite(SyncFolder* folder);
    void folderSettings(SyncFolder* folder);
    void folderShare(SyncFolder* folder);
    void folderSync(SyncFolder* folder);

protected:
    // The folder a sync, inactivate, settings or activate click acts on.
    virtual SyncFolder* actionTarget(SyncFolder* clicked) const { return clicked; }
    // Emits the signal of a card's click code.
    void emitClick(int code, SyncFolder* clicked);

private:
    // The folder of the cell under an index, or null.
    SyncFolder* folderOfIndex(const QModelIndex& index, bool byListIndex) const;
};

// The grid of the user's own folders: the User record's list.
class FolderDelegateSync : public FolderDelegate
{
    Q_OBJECT

public:
    FolderDelegateSync(User* user, QObject* parent = nullptr);

    SyncFolder* folderAt(int index) const override;
    SyncFolder* folderAtCell(int row, int column) const override;

private:
    User* user;
};

// The grid of followed shares: a sync, inactivate, settings or activate
// click acts on the user's own sync folder of the same share (null when the
// user does not sync it).
class FolderDelegateFollow : public FolderDelegate
{
    Q_OBJECT

public:
    FolderDelegateFollow(User* user, FolderModelFollow* model, QObject* parent = nullptr);

    SyncFolder* folderAt(int index) const override;
    SyncFolder* folderAtCell(int row, int column) const override;

protected:
    SyncFolder* actionTarget(SyncFolder* clicked) const override;

private:
    FolderModelFollow* model;
    User* user;
};

#endif // FOLDERDELEGATE_H
