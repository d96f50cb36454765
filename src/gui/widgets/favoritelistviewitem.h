#ifndef FAVORITELISTVIEWITEM_H
#define FAVORITELISTVIEWITEM_H

#include <QStandardItem>
#include <QStyledItemDelegate>

class CloudFavoriteFolder;

// One followed share as a row of a list model. The texts, the icon and the
// already-synced flag travel in custom data roles that the delegate reads.
class FavoriteListViewItem : public QStandardItem
{
public:
    enum Role {
        NameRole = Qt::UserRole + 100,
        IconRole = Qt::UserRole + 101,
        OwnerRole = Qt::UserRole + 102,
        KindRole = Qt::UserRole + 103,
        SyncedRole = Qt::UserRole + 104,
    };

    FavoriteListViewItem(CloudFavoriteFolder* folder, bool alreadySynced);
    ~FavoriteListViewItem() override;

    CloudFavoriteFolder* favoriteFolder() const { return m_folder; }
    bool isAlreadySynced() const { return m_alreadySynced; }

    // Kind text and icon by access level; a level outside 1 and 2 is read.
    static QString kindText(int access);
    static QString kindIcon(int access);

private:
    CloudFavoriteFolder* m_folder;
    bool m_alreadySynced;
};

// Paints a followed-share row: icon, name, kind, owner, and a darkened
// "Already Synced" overlay when the share is synced on this device.
class ListViewFavoriteDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ListViewFavoriteDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

#endif // FAVORITELISTVIEWITEM_H
