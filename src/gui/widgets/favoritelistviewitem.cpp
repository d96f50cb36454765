/*
 * Turns a followed share into a list row and paints it. The item puts name, owner, kind text, icon
 * and synced flag into custom roles when it is built; the delegate reads those roles and does not
 * touch the folder object. Kind text and icon go through the same index lookup, so they match
 * within a row. For a synced share a dark overlay is painted over the finished row.
 */
#include "gui/widgets/favoritelistviewitem.h"

#include <QIcon>
#include <QPainter>
#include <QRadialGradient>

#include "cloud/cloudfolder.h"
#include "foundation/utils/utility.h"

namespace {

// Indexed by access level through kindIndex, so the order matters: 0 is download only, 1 allows
// upload, 2 is full sync.
const struct {
    const char* text;
    const char* icon;
} kKinds[] = {
    {"WebShare (only download)", ":/quorvel/resources/Icons for Quorvel/folder_fav35.png"},
    {"WebShare+ (Upload possible)", ":/quorvel/resources/Icons for Quorvel/folder_fav_wsplus_35.png"},
    {"Collaboration (Full sync possible)", ":/quorvel/resources/Icons for Quorvel/folder_fav_coll_35.png"},
};

// Keeps the table index in range: 1 and 2 stay, while 0, 3 or -1 all become 0.
int kindIndex(int access)
{
    return access == 1 || access == 2 ? access : 0;
}

QFont tahoma(int pixelSize, int weight = QFont::Normal)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace

FavoriteListViewItem::FavoriteListViewItem(CloudFavoriteFolder* folder, bool alreadySynced)
    : m_folder(folder)
    , m_alreadySynced(alreadySynced)
{
    // A null folder is allowed and gives a row with empty name and owner and the kind for level 0.
    const int access = folder ? folder->access() : 0;
    setData(QIcon(Utility::cachedPixmap(kindIcon(access))), IconRole);
    setData(folder ? folder->name() : QString(), NameRole);
    setData(folder ? folder->sharingUserName() : QString(), OwnerRole);
    setData(kindText(access), KindRole);
    setData(alreadySynced, SyncedRole);
}

// The folder is not owned, so destroying the row leaves it alone.
FavoriteListViewItem::~FavoriteListViewItem() = default;

QString FavoriteListViewItem::kindText(int access)
{
    return QString::fromLatin1(kKinds[kindIndex(access)].text);
}

QString FavoriteListViewItem::kindIcon(int access)
{
    return QString::fromLatin1(kKinds[kindIndex(access)].icon);
}

ListViewFavoriteDelegate::ListViewFavoriteDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize ListViewFavoriteDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height has to fit the offsets in paint: the owner line starts 36 down in an 11-pixel
    // font, so it ends near 47 of 55.
    return QSize(340, 55);
}

void ListViewFavoriteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // The item's constructor sets no display text or decoration, so for such a row the base class
    // contributes just the background and state.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.right();
    const int bottom = r.bottom();
    const int w = right - left + 1;
    const int h = bottom - top + 1;

    // The view uses the same painter for other rows, so pen, brush, font and hints must be put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QString name = index.data(FavoriteListViewItem::NameRole).toString();
    const QIcon icon = index.data(FavoriteListViewItem::IconRole).value<QIcon>();
    const QString owner = index.data(FavoriteListViewItem::OwnerRole).toString();
    const QString kind = index.data(FavoriteListViewItem::KindRole).toString();
    const bool synced = index.data(FavoriteListViewItem::SyncedRole).toBool();

    if ((option.state & QStyle::State_MouseOver) && !synced) {
        painter->setPen(QPen(Qt::black, 1));
        painter->drawLine(left + 2, bottom, right - 16, bottom);
    }

    painter->setPen(QColor(QStringLiteral("black")));
    icon.paint(painter, QRect(QPoint(left + 7, top + 5), QPoint(right, bottom)), Qt::AlignLeft | Qt::AlignTop);

    painter->setFont(tahoma(12, 75));
    painter->drawText(QRect(QPoint(left + 55, top + 3), QPoint(right, bottom)), Qt::AlignLeft | Qt::AlignTop,
                      Utility::elidedText(name, w - 170, painter));

    painter->setPen(QColor(QStringLiteral("#666")));
    painter->setFont(tahoma(11));
    painter->drawText(QRect(QPoint(left + 55, top + 20), QPoint(right, bottom)), Qt::AlignLeft | Qt::AlignTop,
                      Utility::elidedText(kind, w - 60, painter));
    painter->drawText(QRect(QPoint(left + 55, top + 36), QPoint(right, bottom)), Qt::AlignLeft | Qt::AlignTop,
                      Utility::elidedText(QStringLiteral("Owner: ") + owner, w - 60, painter));

    if (synced) {
        // The box ends at the same column as the separator lines: for left 0 and width 340 it
        // covers 2 to 323, and right - 16 is 323 as well.
        const QRect box(left + 2, top + 2, w - 18, h - 4);
        painter->setPen(QColor(0, 0, 0, 180));
        painter->setBrush(QColor(0, 0, 0, 130));
        painter->drawRoundedRect(box, 5, 5);
        // Halving each edge and adding 1 gives the middle: 0 and 339 become 0 + 169 + 1 = 170.
        // With the first stop at 0.5, the inner 35 pixels of the 70-pixel radius have one even
        // tone.
        QRadialGradient glow(QPointF(left / 2 + right / 2 + 1, top / 2 + bottom / 2 + 1), 70);
        glow.setColorAt(0.5, QColor(120, 120, 120, 120));
        glow.setColorAt(1, QColor(100, 100, 100, 80));
        painter->setPen(Qt::NoPen);
        painter->setBrush(glow);
        painter->drawRoundedRect(box, 5, 5);
        painter->setPen(QPen(QColor(110, 110, 110, 210), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 5, 5);
        painter->setFont(tahoma(12, 75));
        painter->setPen(QColor(QStringLiteral("White")));
        painter->drawText(r, Qt::AlignCenter, tr("Already Synced"));
    } else {
        painter->setPen(QPen(Qt::black, 1));
        painter->drawLine(left + 2, top + 2, right - 16, top + 2);
    }
    painter->restore();
}
